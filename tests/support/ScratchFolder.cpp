/*
 * Moves the process into a randomly named folder, then back out before deleting it.
 */
#include "tests/support/ScratchFolder.h"

#include <random>
#include <string>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() : previous_(fs::current_path()) {
  std::random_device random;
  // create_directory returns false for a folder that already exists, so a taken name is drawn
  // again.
  do path_ = fs::temp_directory_path() / ("omvi-test-" + std::to_string(random()));
  while (!fs::create_directory(path_));
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}
