// Writing a file's whole contents so that a fault never leaves it cut off,
// one backend per system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/Failure.h"
#include "system/OwnFiles.h"

namespace file_system {

// Makes the pieces, one after the other, the whole contents of the file
// `name` (for a symbolic link, of the file it leads to), creating it when it
// is missing. The text goes to a temporary file beside it, locked while it is
// written, flushed to disk and renamed over it; an existing file keeps its
// mode and owner, a new one gets `permissions` (the file it stands in for), or
// without one what a plain create gives it (on POSIX the mode 0666 less the
// umask). When the folder takes no new file but the file
// itself may be written, it is written in place: room reserved first where
// the file system allows, written from the start, cut to its length, flushed.
// On a fault no temporary file remains, and the file is as it was unless the
// in-place write failed after its reservation; the failure is Create when the
// file could not be made or replaced, Write when its text could not be
// written in full.
std::optional<Failure> WriteFileSafely(const std::string& name, std::span<const std::string_view> pieces,
                                       const FilePermissions& permissions = {});

// Removes the temporary files that runs killed while writing the file `path`
// left in its folder: the user's own named for it that no live run holds.
void RemoveLeftoverTemporaries(const std::string& path);

}  // namespace file_system
