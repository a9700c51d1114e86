#include <windows.h>

#include "capture/FileSystem.h"

namespace file_system {

// The system's move never replaces an existing file and copies across volumes.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

}  // namespace file_system
