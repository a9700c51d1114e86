# The layer rules for #include lines in the program's sources, as one
# function: omvi_layer_breaks(ROOT OUT) sets OUT to one entry per include
# that breaks a rule, "file|include|rule", file relative to ROOT.
#
# Dependencies point one way: app uses the rest; capture uses text and the
# operating-system layer (system); commandline uses the serial settings
# header; ui uses text; text uses system's memory code and shared bytes;
# serial uses the shared bytes, which it receives into; serial, text and ui
# use system's failure value, which carries an error to where it is shown,
# and serial the system's words for an error code;
# system uses nothing of ours. Toolkit headers stay in their window-layer
# backend, operating-system headers in a backend folder (posix/, win32/,
# qt/), and a backend's own headers in the backend folders of its layer (the
# Qt backend uses the POSIX one).
#
# Around the program: testbed (what the simulated instrument, the tests and
# the benchmarks share) uses nothing of ours but the serial component's UI
# hooks, and keeps to the same backend rules; tools use testbed; benchmarks
# use everything but the tests; tests use everything. tools, bench and tests
# are programs for one system or test both, so the header rules stop at them.

# Every folder of the program's sources, here alone: the format check reads it too.
set(OMVI_LAYERS app capture commandline serial system text ui testbed tools bench tests)
set(OMVI_OUTER_LAYERS tools bench tests)
set(OMVI_LAYER_MAY_INCLUDE_app app/ capture/ commandline/ serial/ system/ text/ ui/)
set(OMVI_LAYER_MAY_INCLUDE_capture capture/ system/ text/)
set(OMVI_LAYER_MAY_INCLUDE_commandline commandline/ serial/PortSettings.h)
set(OMVI_LAYER_MAY_INCLUDE_serial serial/ system/Failure.h system/SystemError.h system/SharedBytes.h)
set(OMVI_LAYER_MAY_INCLUDE_system system/)
set(OMVI_LAYER_MAY_INCLUDE_text text/ system/Failure.h system/LargeMemory.h system/SharedBytes.h)
set(OMVI_LAYER_MAY_INCLUDE_ui ui/ text/ system/Failure.h)
set(OMVI_LAYER_MAY_INCLUDE_testbed testbed/ serial/UiHooks.h)
set(OMVI_LAYER_MAY_INCLUDE_tools tools/ testbed/)
# Benchmarks use every layer but the tests, and the tests every layer.
list(TRANSFORM OMVI_LAYERS APPEND "/" OUTPUT_VARIABLE OMVI_LAYER_MAY_INCLUDE_tests)
set(OMVI_LAYER_MAY_INCLUDE_bench ${OMVI_LAYER_MAY_INCLUDE_tests})
list(REMOVE_ITEM OMVI_LAYER_MAY_INCLUDE_bench tests/)

set(OMVI_BACKEND_FOLDER "^[a-z]+/(posix|win32|qt)/")
# Headers of the Win32 window toolkit beyond <windows.h>, which is the system's.
set(OMVI_WIN32_TOOLKIT "^(commctrl|commdlg|richedit|shellapi|uxtheme|windowsx)\\.h$")

function(omvi_layer_breaks root out)
  set(breaks "")
  foreach(layer IN LISTS OMVI_LAYERS)
    list(FIND OMVI_OUTER_LAYERS ${layer} at)
    set(outer FALSE)
    if(at GREATER -1)
      set(outer TRUE)
    endif()
    file(GLOB_RECURSE files RELATIVE "${root}" "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
    foreach(file IN LISTS files)
      set(backend "")
      if(file MATCHES "${OMVI_BACKEND_FOLDER}")
        set(backend "${layer}/")
      endif()
      get_filename_component(folder "${file}" DIRECTORY)
      file(STRINGS "${root}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*$" "\\1" include "${line}")
        string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" header "${include}")
        set(rule "")
        if(include MATCHES "^<" AND outer)
          # any system or toolkit header
        elseif(include MATCHES "^<")
          if(header MATCHES "^[a-z_0-9]+$")
            # the C++ standard library
          elseif(header MATCHES "^Q")
            if(NOT file MATCHES "^ui/qt/")
              set(rule "a toolkit header outside its backend")
            endif()
          elseif(header MATCHES "${OMVI_WIN32_TOOLKIT}")
            if(NOT file MATCHES "^ui/win32/")
              set(rule "a toolkit header outside its backend")
            endif()
          elseif(backend STREQUAL "")
            set(rule "an operating-system header outside a backend")
          endif()
        else()
          if(NOT header MATCHES "/")
            set(header "${folder}/${header}")
          endif()
          set(allowed FALSE)
          foreach(prefix IN LISTS OMVI_LAYER_MAY_INCLUDE_${layer})
            string(FIND "${header}" "${prefix}" at)
            if(at EQUAL 0)
              set(allowed TRUE)
            endif()
          endforeach()
          if(NOT allowed)
            list(JOIN OMVI_LAYER_MAY_INCLUDE_${layer} " " may)
            set(rule "${layer}/ may include only ${may}")
          elseif(header MATCHES "${OMVI_BACKEND_FOLDER}" AND NOT outer AND
                 (backend STREQUAL "" OR NOT header MATCHES "^${backend}"))
            set(rule "a backend's header outside the backends of its layer")
          endif()
        endif()
        if(NOT rule STREQUAL "")
          list(APPEND breaks "${file}|${include}|${rule}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${breaks}" PARENT_SCOPE)
endfunction()
