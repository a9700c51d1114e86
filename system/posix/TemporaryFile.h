// The temporary files that writes and copies go through, private to system/posix/.
#pragma once

#include <string>

#include <sys/types.h>

#include "system/posix/FileDescriptor.h"

namespace file_system {

// A new file in `folder` under a temporary name for `fileName`, made with
// `mode` (less the umask) and locked (flock) for as long as it is open, so
// that a later run can tell it from one that a killed run left behind.
// `name` receives its path. Not valid when no file could be made.
FileDescriptor CreateTemporary(const std::string& folder, const std::string& fileName, mode_t mode, std::string& name);

// Gives the file `from` the name `to` unless something has that name; `from`
// is gone when this succeeds. errno tells why it did not.
bool PlaceNoReplace(const std::string& from, const std::string& to);

// Flushes a folder's entries to disk, so that a rename in it survives a power cut.
void SyncFolder(const std::string& folder);

// The folder part of a path ("." when it names none), and the name in it.
std::string FolderOf(const std::string& path);
std::string NameIn(const std::string& path);

}  // namespace file_system
