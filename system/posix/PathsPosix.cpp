#include <filesystem>
#include <system_error>

#include "system/Paths.h"

namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed in a row.
constexpr int kMaxLinkHops = 40;

fs::path FollowLinks(fs::path path) {
  std::error_code error;
  for (int hop = 0; hop < kMaxLinkHops && fs::is_symlink(fs::symlink_status(path, error)); ++hop) {
    const fs::path target = fs::read_symlink(path, error);
    if (error || target.empty()) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

}  // namespace

ResolvedPath ResolvePath(const std::string& fileName) {
  const fs::path path = FollowLinks(fileName);
  std::error_code error;
  fs::path folder = fs::weakly_canonical(fs::absolute(path.parent_path().empty() ? "." : path.parent_path()), error);
  if (error) folder = fs::absolute(path.parent_path(), error).lexically_normal();
  std::string folderText = folder.string();
  while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
  const std::string name = path.filename().string();
  return {folderText, name, folderText == "/" ? "/" + name : folderText + "/" + name};
}

namespace file_system {

std::string_view PathSeparators() { return kPosixPathSeparators; }

}  // namespace file_system
