# Fails when a C++ source of the project differs from .clang-format. Pinned to
# clang-format 14, the version the tree is formatted with: another version
# formats some constructs differently, so the check is skipped there.
#   cmake -DROOT=<source folder> -DCLANG_FORMAT=<program> -P cmake/CheckFormat.cmake
if(NOT CLANG_FORMAT)
  message("clang-format 14 not found: the format check is skipped")
  return()
endif()
execute_process(COMMAND "${CLANG_FORMAT}" --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "version 14\\.")
  message("${CLANG_FORMAT} is not clang-format 14 (${version}): the format check is skipped")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
set(files "")
foreach(folder IN LISTS OMVI_LAYERS)
  file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND files ${found})
endforeach()
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
  WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE failed ERROR_VARIABLE complaints)
if(failed)
  message(FATAL_ERROR "${complaints}\nFormat these files with clang-format -i.")
endif()
list(LENGTH files count)
message("${count} files follow .clang-format")
