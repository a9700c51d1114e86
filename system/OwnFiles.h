// The files the program makes for a file of the user's, beside it and in the
// state folder: they take that file's permissions and group, and a name that
// someone else put there (a symbolic link, a pipe, a device, another user's
// file) is never followed, opened as one of ours, or waited on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace file_system {

// The permission bits and group of a file, for the files made for it.
struct FilePermissions {
  bool known = false;  // false: nothing to copy, a new file gets the umask's default
  unsigned mode = 0;   // permission bits
  long long group = -1;
};

// The permissions of the file `name` leads to; unknown when there is none.
FilePermissions PermissionsOf(const std::string& name);

// What stands at a name where the program would keep a file of its own.
enum class Found { Nothing, OwnFile, Link, Pipe, Socket, Device, Folder, OthersFile };

// Looks at the name itself, never through a link.
Found WhatIsAt(const std::string& name);

// "Found a FIFO at NAME; it is left alone", for standard error.
std::string LeftAlone(const std::string& name, Found found);

// Removes `name` only when it is the user's own plain file; returns what was there.
Found RemoveOwnFile(const std::string& name);

// The whole of the user's own plain file `name`, read without following a
// link or waiting on a pipe; nothing otherwise.
std::optional<std::string> ReadOwnFile(const std::string& name);

// Makes `folder` and its missing parents for the user alone, each new one
// synced in its parent; an existing folder of the user's own is made private.
// False when it is not the user's, or cannot be made.
bool MakePrivateFolder(const std::string& folder);

// Folders that are always there, for a run lock that can be made nowhere
// else: the user's runtime folder, then the system's temporary folder.
std::vector<std::string> LockFallbackFolders();

// A symbolic link on the way to the file `fileName` that another user made in a
// folder that others may write (sticky, or writable by a group or by all),
// where neither the user nor the folder's owner made it: its name, or "".
std::string ForeignLink(const std::string& fileName);

}  // namespace file_system
