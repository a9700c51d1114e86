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

// The folder that every user's runs look in for a run lock that cannot be
// made beside the file it guards: /tmp; %ProgramData% on Windows. Not the
// user's own (the runtime folder, TMPDIR): another user's run must see it.
std::string SharedLockFolder();

// Whether the owner of the file `of` may change the file `target`: write it,
// put a new file in its place, or make it where there is none yet. Judged
// from the permission bits, for a user other than this process's: a lock
// file counts only when its owner could run on the file it guards.
bool OwnerMayWrite(const std::string& of, const std::string& target);

// The owner of the file `of` for a message: "user NAME (ID)", or "user ID"
// for a number the system names no account for.
std::string OwnerOf(const std::string& of);

// A symbolic link on the way to the file `fileName` that another user made in a
// folder that others may write (sticky, or writable by a group or by all),
// where neither the user nor the folder's owner made it: its name, or "".
std::string ForeignLink(const std::string& fileName);

}  // namespace file_system
