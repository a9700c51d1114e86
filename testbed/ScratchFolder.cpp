/*
 * Makes a randomly named folder, enters it if asked, and undoes both when destroyed.
 */
#include "testbed/ScratchFolder.h"

#include <random>
#include <string>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(Current current, const fs::path& parent) {
  std::random_device random;
  // create_directory returns false for a name already taken, so another is drawn.
  do path_ = parent / ("omvi-" + std::to_string(random()));
  while (!fs::create_directory(path_));
  fs::permissions(path_, fs::perms::owner_all);
  if (current == Current::Enter) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Leaves the folder before removing it.
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}
