# The layer check against a small tree of sources in which every #include
# marked "// breaks" breaks a rule and no other does: it must report exactly
# the marked ones.
#   cmake -DFIXTURE=<folder> -P CheckLayersFinds.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/LayerRules.cmake)
omvi_layer_breaks("${FIXTURE}" breaks)
set(found "")
foreach(entry IN LISTS breaks)
  string(REGEX REPLACE "\\|[^|]*$" "" where "${entry}")
  list(APPEND found "${where}")
endforeach()

set(marked "")
file(GLOB_RECURSE files RELATIVE "${FIXTURE}" "${FIXTURE}/*")
foreach(file IN LISTS files)
  file(STRINGS "${FIXTURE}/${file}" lines REGEX "// breaks$")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include ([<\"][^>\"]*[>\"]).*$" "\\1" include "${line}")
    list(APPEND marked "${file}|${include}")
  endforeach()
endforeach()

list(SORT found)
list(SORT marked)
if(NOT found STREQUAL marked)
  list(JOIN found "\n  " foundText)
  list(JOIN marked "\n  " markedText)
  message(FATAL_ERROR "reported:\n  ${foundText}\nmarked:\n  ${markedText}")
endif()
list(LENGTH marked count)
message("all ${count} marked includes reported, nothing else")
