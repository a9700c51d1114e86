# Fails when an #include in the sources under ROOT breaks a layer rule.
#   cmake -DROOT=<source folder> -P cmake/CheckLayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
omvi_layer_breaks("${ROOT}" breaks)
foreach(entry IN LISTS breaks)
  string(REPLACE "|" ": " text "${entry}")
  message("${text}")
endforeach()
list(LENGTH breaks count)
if(count GREATER 0)
  message(FATAL_ERROR "${count} #include lines break the layer rules")
endif()
