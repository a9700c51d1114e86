// Giving files new names and removing them, one backend per system.
#pragma once

#include <optional>
#include <string>

#include "system/Failure.h"

namespace file_system {

// Moves `from` to `to` unless something of the name `to` exists. Across file
// systems `to` gets a copy, made under a temporary name beside it, synced and
// put in place without replacing anything; only then is `from` removed. A
// symbolic link `from` is not moved: `to` gets a copy of the file it leads to,
// which stays. The new name is synced in its folder. Nothing when `to` now
// holds the text, else the failure (of the kind Move, with no message).
std::optional<Failure> MoveNoReplace(const std::string& from, const std::string& to);

// Renames `from` to `to` in one step, replacing what `to` named.
bool RenameReplacing(const std::string& from, const std::string& to);

// Makes a new name or a removal in the folder of `file` last.
void SyncFolderOf(const std::string& file);

void RemoveFile(const std::string& name);

}  // namespace file_system
