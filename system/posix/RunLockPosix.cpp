#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "system/RunLock.h"
#include "system/posix/FileDescriptor.h"

class RunLock::Handle {
 public:
  explicit Handle(int fd) : fd(fd) {}
  file_system::FileDescriptor fd;
};

namespace {

bool SameFile(int fd, const std::string& name) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

RunLock::RunLock(std::string name, std::unique_ptr<Handle> handle)
    : name_(std::move(name)), handle_(std::move(handle)) {}

// Removed before it is let go: whoever opened it meanwhile finds it gone
// after locking, and tries again.
RunLock::~RunLock() { ::unlink(name_.c_str()); }

RunLock::Outcome RunLock::Acquire(const std::string& lockFile, std::unique_ptr<RunLock>& lock) {
  for (;;) {
    auto handle =
        std::make_unique<Handle>(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (!handle->fd) return Outcome::CannotCreate;
    if (::flock(handle->fd.get(), LOCK_EX | LOCK_NB) != 0)
      return errno == EWOULDBLOCK ? Outcome::InUse : Outcome::CannotCreate;
    // A run ending between our open and our lock has removed the file we hold.
    if (SameFile(handle->fd.get(), lockFile)) {
      lock.reset(new RunLock(lockFile, std::move(handle)));
      return Outcome::Held;
    }
  }
}

bool RunLock::HeldByAnother(const std::string& lockFile) {
  file_system::FileDescriptor fd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  return fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void RunLock::RemoveIfStale(const std::string& lockFile) {
  file_system::FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && SameFile(fd.get(), lockFile)) ::unlink(lockFile.c_str());
}
