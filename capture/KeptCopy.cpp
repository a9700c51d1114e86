/*
 * Saves the pieces under the first free name in the state folder; the returned name is the sign of
 * success.
 */
#include "capture/KeptCopy.h"

#include <filesystem>

#include "capture/RecoveryPlaces.h"
#include "system/Failure.h"
#include "system/FileReplace.h"
#include "system/StateFolder.h"

namespace fs = std::filesystem;

std::string KeepCopyInStateFolder(const std::string& captureFileName, std::span<const std::string_view> pieces,
                                  const file_system::FilePermissions& permissions, const Notice& failed) {
  const std::string folder = file_system::StateFolder();
  if (folder.empty()) return "";
  // Only the last part of the path is used, so /a/cap.txt and /b/cap.txt share a stem and the
  // number keeps them apart.
  const std::string stem = (fs::path(folder) / fs::path(captureFileName).filename()).string() + ".unwritten";
  MakeFolderFor(stem);
  // Only a taken name leads to the next number; a failed write ends the search.
  for (int number = 1; number < 1000; ++number) {
    const std::string name = number == 1 ? stem : stem + "-" + std::to_string(number);
    if (file_system::WhatIsAt(name) != file_system::Found::Nothing) continue;
    const std::optional<Failure> failure = file_system::WriteFileSafely(name, pieces, permissions);
    if (!failure) return name;
    failed("The copy of the capture text in the state folder failed: " + failure->Help());
    return "";
  }
  return "";
}
