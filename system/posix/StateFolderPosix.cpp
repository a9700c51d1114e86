/*
 * Picks the state folder from XDG_STATE_HOME, else from HOME; relative values do not count, and
 * without either the result is empty.
 */
#include <cstdlib>

#include "system/StateFolder.h"

namespace file_system {

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/omvi_32";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/state/omvi_32";
}

}  // namespace file_system
