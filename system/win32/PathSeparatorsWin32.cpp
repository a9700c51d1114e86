/*
 * Gives callers on Windows the Windows set of path separators.
 */
#include "system/FileSystem.h"

namespace file_system {

std::string_view PathSeparators() { return kWindowsPathSeparators; }

}  // namespace file_system
