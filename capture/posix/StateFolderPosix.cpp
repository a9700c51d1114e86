#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "capture/StateFolder.h"

namespace file_system {
namespace {

bool MakeFolder(const std::string& folder) {
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string RealPath(const std::string& name) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.local";
    MakeFolder(base);
    base += "/state";
  }
  const std::string folder = base + "/omvi_32";
  if (!MakeFolder(base) || !MakeFolder(folder)) return {};
  return folder;
}

std::string ResolvedFileName(const std::string& name) {
  std::string resolved = RealPath(name);
  if (!resolved.empty()) return resolved;
  // No such file yet: its folder resolved, its own name as given.
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  resolved = RealPath(folder);
  if (resolved.empty()) return name;
  return (resolved == "/" ? "" : resolved) + "/" + base;
}

}  // namespace file_system
