// Opening and making the program's own files on POSIX, private to system/posix/.
#pragma once

#include <string>

#include <sys/stat.h>

#include "system/OwnFiles.h"
#include "system/posix/FileDescriptor.h"

namespace file_system {

Found Classify(const struct stat& status);

// Opens the user's own plain file `name` with `flags`, never through a link,
// never waiting on a pipe, never taking a terminal; `found` says what was
// there. Not valid unless it is the user's own plain file.
FileDescriptor OpenOwn(const std::string& name, int flags, Found& found);

// Makes the new name `name` (never through a link, never over anything) with
// `flags`, and gives it `permissions`; unknown permissions give the mode 0666 less
// the umask.
FileDescriptor CreateOwn(const std::string& name, int flags, const FilePermissions& permissions);

// Gives an open file the permission bits and group; where the group
// cannot be set the group bits go, so that no other group gets the text.
void GivePermissions(int fd, const FilePermissions& permissions);

}  // namespace file_system
