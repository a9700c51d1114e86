#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
bool OthersMayAddNames(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0; }

// Makes `folder` and its missing parents; true when it is there now.
bool MakeMissing(const std::string& folder) {
  struct stat status;
  if (::stat(folder.c_str(), &status) == 0) return true;
  if (errno != ENOENT) return false;
  const std::string parent = FolderOf(folder);
  // A path that is its own parent ends the recursion.
  if (parent == folder || !MakeMissing(parent)) return false;
  // EEXIST means another process made it first; MakePrivateFolder still checks its kind and owner.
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
  // A folder of 0755 has 0055 open to others and is narrowed to 0700; one of 0700 needs no chmod.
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
    // What was read so far is dropped, so a caller gets the whole text or nothing.
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string SharedLockFolder() { return "/tmp"; }

namespace {

// Whether `user` is in `group`: by the account's groups, or, for a number
// without an account, by the group of a file the user made (`madeWith`), as
// nobody outside a group can give a file that group.
bool InGroup(uid_t user, gid_t madeWith, gid_t group) {
  if (madeWith == group) return true;
  const passwd* account = ::getpwuid(user);
  if (account == nullptr) return false;
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool MayWriteAs(const struct stat& owner, const struct stat& target) {
  if (owner.st_uid == 0) return true;
  if (target.st_uid == owner.st_uid) return (target.st_mode & S_IWUSR) != 0;
  if (InGroup(owner.st_uid, owner.st_gid, target.st_gid)) return (target.st_mode & S_IWGRP) != 0;
  return (target.st_mode & S_IWOTH) != 0;
}

}  // namespace

bool OwnerMayWrite(const std::string& of, const std::string& target) {
  struct stat owner, file, folder;
  if (::lstat(of.c_str(), &owner) != 0 || ::stat(FolderOf(target).c_str(), &folder) != 0) return false;
  const bool mayAdd = MayWriteAs(owner, folder);
  if (::stat(target.c_str(), &file) != 0) return mayAdd;
  if (MayWriteAs(owner, file)) return true;
  // A sticky folder lets only the file's and the folder's owners replace it.
  return mayAdd && ((folder.st_mode & S_ISVTX) == 0 || file.st_uid == owner.st_uid || folder.st_uid == owner.st_uid);
}

std::string OwnerOf(const std::string& of) {
  struct stat status;
  if (::lstat(of.c_str(), &status) != 0) return "another user";
  const std::string number = std::to_string(status.st_uid);
  const passwd* account = ::getpwuid(status.st_uid);
  return account == nullptr ? "user " + number : "user " + std::string(account->pw_name) + " (" + number + ")";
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
    if (OthersMayAddNames(folder) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) return path.string();
    const fs::path target = fs::read_symlink(path, error);
    if (error || target.empty()) return "";
    path = target.is_absolute() ? target : parent / target;
  }
  return "";
}

}  // namespace file_system
