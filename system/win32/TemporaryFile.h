// The temporary files that writes and copies go through, private to system/win32/.
#pragma once

#include <string>

#include "system/win32/FileHandle.h"

namespace file_system {

// A new file in the folder `folderPrefix` (a folder with its separator, or
// empty for the current directory) under a temporary name for `fileName`,
// open for writing and shared with nobody: that is what tells a later run
// that it is alive. `name` receives its path.
FileHandle CreateTemporary(const std::string& folderPrefix, const std::string& fileName, DWORD attributes,
                           std::string& name);

// What a path's folder is, separator included: empty for the current
// directory, "C:" for the current directory of drive C. And the name in it.
std::string FolderPrefix(const std::string& path);
std::string NameIn(const std::string& path);

}  // namespace file_system
