/*
 * Finds the per-user state folder from the environment and turns file names into absolute ones
 * without links, even for a file that does not exist yet.
 */
#include <cstdlib>
#include <memory>

#include "capture/StateFolder.h"

namespace file_system {
namespace {

std::string RealPath(const std::string& name) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is passed over, since the folder would then move with the current directory.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/omvi_32";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/state/omvi_32";
}

std::string ResolvedFileName(const std::string& name) {
  std::string resolved = RealPath(name);
  if (!resolved.empty()) return resolved;
  // No such file yet: its folder resolved, its own name as given.
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  resolved = RealPath(folder);
  // With the folder missing too, the name comes back as given, possibly still relative.
  if (resolved.empty()) return name;
  // The root already ends in a slash; joining it unchanged would give "//cap.txt".
  return (resolved == "/" ? "" : resolved) + "/" + base;
}

}  // namespace file_system
