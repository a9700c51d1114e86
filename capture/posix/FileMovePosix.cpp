#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "capture/FileSystem.h"
#include "capture/posix/FileDescriptor.h"

namespace file_system {
namespace {

bool CopyAll(int from, int to) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(from, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, std::string_view(chunk, static_cast<std::size_t>(got)))) return false;
  }
}

// A move to another file system, as the system's own move does it: a copy with
// the same mode, owner and times, then the original removed.
bool CopyThenRemove(const std::string& from, const std::string& to) {
  FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status;
  if (!source || ::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;

  FileDescriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
  if (!copy) return false;
  // Only root can hand the copy back to another owner; anyone else keeps it.
  [[maybe_unused]] const int owned = ::fchown(copy.get(), status.st_uid, status.st_gid);
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  const bool copied = CopyAll(source.get(), copy.get()) &&
                      ::fchmod(copy.get(), status.st_mode & 07777) == 0 &&
                      ::futimens(copy.get(), times) == 0 && ::fsync(copy.get()) == 0;
  if (!copy.Close() || !copied) {
    ::unlink(to.c_str());
    return false;
  }
  // Should the original stay (its folder read-only), the backup copy is made all the same.
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) return CopyThenRemove(from, to);
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a new link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace file_system
