#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "system/OwnFiles.h"

namespace fs = std::filesystem;

namespace file_system {
namespace {

// The kernel's own limit on links followed in a row.
constexpr int kMaxLinkHops = 40;

// Others may put names in this folder.
bool Shared(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

// As the kernel's protected_symlinks, and for group-writable folders too: a
// link is trusted when the user or the folder's owner made it.
std::string ForeignLink(const std::string& captureFileName) {
  fs::path path = captureFileName;
  std::error_code error;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat link, folder;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return "";
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (::stat(parent.c_str(), &folder) != 0) return "";
    if (Shared(folder) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) return path.string();
    const fs::path target = fs::read_symlink(path, error);
    if (error || target.empty()) return "";
    path = target.is_absolute() ? target : parent / target;
  }
  return "";
}

}  // namespace file_system
