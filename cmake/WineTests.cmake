# Windows programs under wine for CTest. The wine state folder holds the
# prefix, the links the COM ports lead to, and the X server's display; its
# wine-run script runs a program there and sets each of them up.

# In the Windows build: the emulator CTest puts before every test program.
function(omvi_wine_emulator state devsim)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(OMVI_WINE_LOADER /usr/lib/wine/wine)
    set(OMVI_WINE_ARCH win32)
  else()
    set(OMVI_WINE_LOADER /usr/lib/wine/wine64)
    set(OMVI_WINE_ARCH win64)
  endif()
  set(OMVI_WINE_STATE ${state})
  set(OMVI_DEVSIM ${devsim})
  configure_file(${PROJECT_SOURCE_DIR}/tests/wine/wine-run.in ${state}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# The fixtures of the wine tests: the prefix, the X server and, on both, the
# port table with a running wine server, the one a test requires (wine_ports),
# whose clean-up ends the wine server and the X server after the last test.
# Tests that use the COM ports or the screen also take the resource lock
# wine_session, as they share the port links and the keyboard focus.
function(omvi_wine_fixtures state)
  add_test(NAME wine.prefix COMMAND ${state}/wine-run --prefix)
  add_test(NAME wine.xvfb COMMAND ${state}/wine-run --xvfb)
  add_test(NAME wine.ports COMMAND ${state}/wine-run --ports)
  add_test(NAME wine.stop COMMAND ${state}/wine-run --stop)
  set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 900)
  set_tests_properties(wine.xvfb PROPERTIES FIXTURES_SETUP wine_xvfb)
  set_tests_properties(wine.ports PROPERTIES FIXTURES_SETUP wine_ports FIXTURES_REQUIRED "wine_prefix;wine_xvfb")
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine_ports)
  set_tests_properties(wine.prefix wine.xvfb wine.ports wine.stop PROPERTIES LABELS wine RESOURCE_LOCK wine_session)
endfunction()
