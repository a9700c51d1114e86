// A copy of a capture text that could not be written to its capture file, kept
// in the program's state folder (file_system::StateFolder) where no recovery
// file holds it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "capture/EarlierRuns.h"
#include "system/OwnFiles.h"

// Writes the pieces, one after the other, to a new file named after the
// capture file (cap.txt.unwritten, then cap.txt.unwritten-2, ...) in the
// state folder, made for its owner alone when missing; flushed to disk, with
// the capture file's `permissions`. Returns the file's name, or "" when no copy
// could be made; `failed` hears why a write failed.
std::string KeepCopyInStateFolder(const std::string& captureFileName, std::span<const std::string_view> pieces,
                                  const file_system::FilePermissions& permissions, const Notice& failed);
