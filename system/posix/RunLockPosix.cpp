#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "system/RunLock.h"
#include "system/posix/FileDescriptor.h"
#include "system/posix/OwnFile.h"
#include "system/posix/TemporaryFile.h"

class RunLock::Handle {
 public:
  explicit Handle(file_system::FileDescriptor fd) : fd(std::move(fd)) {}
  file_system::FileDescriptor fd;
};

namespace {

bool SameFile(int fd, const std::string& name) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Readable by each class of users that may write the guarded file, or
// replace it or make it in its folder, with the group that may.
file_system::FilePermissions LockPermissions(const std::string& guarded) {
  struct stat file, folder;
  const bool exists = ::stat(guarded.c_str(), &file) == 0 && S_ISREG(file.st_mode);
  const bool hasFolder = ::stat(file_system::FolderOf(guarded).c_str(), &folder) == 0;
  unsigned writers = 0;
  long long group = -1;
  if (exists) {
    writers |= file.st_mode & 0022;
    if ((file.st_mode & S_IWGRP) != 0) group = file.st_gid;
  }
  if (hasFolder && (!exists || (folder.st_mode & S_ISVTX) == 0)) {
    writers |= folder.st_mode & 0022;
    if (group < 0 && (folder.st_mode & S_IWGRP) != 0) group = folder.st_gid;
  }
  if (group < 0 && exists) group = file.st_gid;
  return {true, 0600 | (writers << 1), group};
}

}  // namespace

RunLock::RunLock(std::string name, std::unique_ptr<Handle> handle)
    : name_(std::move(name)), handle_(std::move(handle)) {}

// Removed before it is let go: whoever opened it meanwhile finds it gone
// after locking, and tries again.
RunLock::~RunLock() { ::unlink(name_.c_str()); }

RunLock::Outcome RunLock::Acquire(const std::string& lockFile, std::unique_ptr<RunLock>& lock,
                                  const std::string& guarded) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Private until it is locked: another user's run that finds it meanwhile
    // cannot test it, and is refused rather than taking it for planted.
    file_system::FileDescriptor fd = file_system::CreateOwn(lockFile, O_RDWR, {true, 0600, -1});
    if (!fd && errno == EEXIST) {
      file_system::Found found;
      fd = file_system::OpenOwn(lockFile, O_RDWR, found);
      if (found == file_system::Found::Nothing) continue;  // gone meanwhile
      if (found != file_system::Found::OwnFile) {
        switch (Test(lockFile)) {
          case Seen::Held: return Outcome::InUse;
          case Seen::Untestable: return Outcome::Untestable;
          case Seen::Free: return Outcome::Planted;
        }
      }
    }
    if (!fd) return Outcome::CannotCreate;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Outcome::InUse : Outcome::CannotCreate;
    // A run ending between our open and our lock has removed the file we hold.
    if (SameFile(fd.get(), lockFile)) {
      // Also a lock file left behind, which may be older than the rules for its permissions.
      file_system::GivePermissions(fd.get(), LockPermissions(guarded));
      lock.reset(new RunLock(lockFile, std::make_unique<Handle>(std::move(fd))));
      return Outcome::Held;
    }
  }
  return Outcome::CannotCreate;
}

RunLock::Seen RunLock::Test(const std::string& lockFile) {
  const file_system::Found found = file_system::WhatIsAt(lockFile);
  if (found != file_system::Found::OwnFile && found != file_system::Found::OthersFile) return Seen::Free;
  file_system::FileDescriptor fd(file_system::Uninterrupted(
      [&] { return ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK); }));
  if (!fd) return errno == EACCES ? Seen::Untestable : Seen::Free;
  struct stat status;
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return Seen::Free;
  return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK ? Seen::Held : Seen::Free;
}

void RunLock::RemoveIfStale(const std::string& lockFile) {
  file_system::Found found;
  const file_system::FileDescriptor fd = file_system::OpenOwn(lockFile, O_RDWR, found);
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && SameFile(fd.get(), lockFile)) ::unlink(lockFile.c_str());
}
