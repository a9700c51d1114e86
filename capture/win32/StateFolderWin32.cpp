/*
 * Finds the per-user state folder and makes file names absolute; a name that cannot be expanded
 * comes back unchanged.
 */
#include <windows.h>

#include <cstdlib>

#include "capture/StateFolder.h"

namespace file_system {

std::string StateFolder() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return {};
  return std::string(local) + "\\omvi_32";
}

std::string ResolvedFileName(const std::string& name) {
  const DWORD length = ::GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) return name;
  std::string full(length, '\0');
  const DWORD written = ::GetFullPathNameA(name.c_str(), length, full.data(), nullptr);
  // Success returns the length without the terminator, so a result of `length` or more means the
  // buffer was too small.
  if (written == 0 || written >= length) return name;
  full.resize(written);
  return full;
}

}  // namespace file_system
