#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "system/RunLock.h"
#include "system/posix/FileDescriptor.h"
#include "system/posix/OwnFile.h"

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

// Read for each class of users that may write the locked file; the owner's
// alone when there is no such file.
file_system::FilePermissions LockPermissions(const file_system::FilePermissions& file) {
  if (!file.known) return {true, 0600, -1};
  const unsigned readers = ((file.mode & 0020) ? 0040u : 0u) | ((file.mode & 0002) ? 0004u : 0u);
  return {true, 0600 | readers, file.group};
}

}  // namespace

RunLock::RunLock(std::string name, std::unique_ptr<Handle> handle)
    : name_(std::move(name)), handle_(std::move(handle)) {}

// Removed before it is let go: whoever opened it meanwhile finds it gone
// after locking, and tries again.
RunLock::~RunLock() { ::unlink(name_.c_str()); }

RunLock::Outcome RunLock::Acquire(const std::string& lockFile, std::unique_ptr<RunLock>& lock,
                                  const file_system::FilePermissions& filePermissions) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    file_system::FileDescriptor fd = file_system::CreateOwn(lockFile, O_RDWR, LockPermissions(filePermissions));
    if (!fd && errno == EEXIST) {
      file_system::Found found;
      fd = file_system::OpenOwn(lockFile, O_RDWR, found);
      if (found == file_system::Found::Nothing) continue;  // gone meanwhile
      if (found != file_system::Found::OwnFile) return HeldByAnother(lockFile) ? Outcome::InUse : Outcome::Planted;
    }
    if (!fd) return Outcome::CannotCreate;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Outcome::InUse : Outcome::CannotCreate;
    // A run ending between our open and our lock has removed the file we hold.
    if (SameFile(fd.get(), lockFile)) {
      lock.reset(new RunLock(lockFile, std::make_unique<Handle>(std::move(fd))));
      return Outcome::Held;
    }
  }
  return Outcome::CannotCreate;
}

bool RunLock::HeldByAnother(const std::string& lockFile) {
  const file_system::Found found = file_system::WhatIsAt(lockFile);
  if (found != file_system::Found::OwnFile && found != file_system::Found::OthersFile) return false;
  file_system::FileDescriptor fd(file_system::Uninterrupted(
      [&] { return ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK); }));
  struct stat status;
  return fd && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void RunLock::RemoveIfStale(const std::string& lockFile) {
  file_system::Found found;
  const file_system::FileDescriptor fd = file_system::OpenOwn(lockFile, O_RDWR, found);
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && SameFile(fd.get(), lockFile)) ::unlink(lockFile.c_str());
}
