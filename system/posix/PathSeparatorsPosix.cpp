/*
 * Gives the path separators that hold on POSIX systems.
 */
#include "system/FileSystem.h"

namespace file_system {

std::string_view PathSeparators() { return kPosixPathSeparators; }

}  // namespace file_system
