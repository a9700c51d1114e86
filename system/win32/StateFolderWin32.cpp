/*
 * Names the state folder under LOCALAPPDATA without creating it; empty when the variable is unset
 * or empty.
 */
#include <cstdlib>

#include "system/StateFolder.h"

namespace file_system {

std::string StateFolder() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return {};
  return std::string(local) + "\\omvi_32";
}

}  // namespace file_system
