#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/OwnFiles.h"
#include "system/posix/OwnFile.h"
#include "system/posix/TemporaryFile.h"

namespace fs = std::filesystem;

namespace file_system {

FilePermissions PermissionsOf(const std::string& name) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return {true, static_cast<unsigned>(status.st_mode & 0777), static_cast<long long>(status.st_gid)};
}

Found WhatIsAt(const std::string& name) {
  struct stat status;
  return ::lstat(name.c_str(), &status) == 0 ? Classify(status) : Found::Nothing;
}

Found RemoveOwnFile(const std::string& name) {
  const Found found = WhatIsAt(name);
  if (found == Found::OwnFile) ::unlink(name.c_str());
  return found;
}

namespace {

// The kernel's own limit on links followed in a row.
constexpr int kMaxLinkHops = 40;

// Others may put names in this folder.
bool Shared(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0; }

// Makes `folder` and its missing parents; true when it is there now.
bool MakeMissing(const std::string& folder) {
  struct stat status;
  if (::stat(folder.c_str(), &status) == 0) return true;
  if (errno != ENOENT) return false;
  const std::string parent = FolderOf(folder);
  if (parent == folder || !MakeMissing(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
  // The new folder lasts only once its parent says so.
  SyncFolder(folder);
  SyncFolder(parent);
  return true;
}

}  // namespace

bool MakePrivateFolder(const std::string& folder) {
  struct stat status;
  if (!MakeMissing(folder) || ::stat(folder.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
  return (status.st_mode & 0077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

std::optional<std::string> ReadOwnFile(const std::string& name) {
  Found found;
  const FileDescriptor fd = OpenOwn(name, O_RDONLY, found);
  if (!fd) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> LockFallbackFolders() {
  std::vector<std::string> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') folders.emplace_back(runtime);
  folders.emplace_back("/tmp");
  return folders;
}

// As the kernel's protected_symlinks, and for group-writable folders too: a
// link is trusted when the user or the folder's owner made it.
std::string ForeignLink(const std::string& fileName) {
  fs::path path = fileName;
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
