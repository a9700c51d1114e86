#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "system/TemporaryName.h"
#include "system/posix/TemporaryFile.h"

namespace file_system {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameIn(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileDescriptor CreateTemporary(const std::string& folder, const std::string& fileName, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + "/" + TemporaryName(fileName, TemporarySuffix());
    FileDescriptor fd(Uninterrupted([&] {
      return ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    }));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return fd;
    // Where the file system has no locks the file goes unlocked; a clean-up
    // then leaves it alone, as it cannot lock it either.
    struct stat status;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &status) == 0 && status.st_nlink == 0)
      continue;  // another run's clean-up removed it before the lock held
    name = candidate;
    return fd;
  }
  return FileDescriptor(-1);
}

bool PlaceNoReplace(const std::string& from, const std::string& to) {
  if (Uninterrupted([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); }) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a new link fails when the name is taken.
  if (Uninterrupted([&] { return ::link(from.c_str(), to.c_str()); }) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // Nor hard links (vfat): looking right before the rename is what is left.
  struct stat taken;
  if (::lstat(to.c_str(), &taken) == 0 || errno != ENOENT) {
    errno = EEXIST;
    return false;
  }
  return Uninterrupted([&] { return ::rename(from.c_str(), to.c_str()); }) == 0;
}

void SyncFolder(const std::string& folder) {
  // The new name is in place by now; a folder that cannot be synced only
  // leaves it to the system's next flush.
  FileDescriptor fd(Uninterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (fd) Uninterrupted([&] { return ::fsync(fd.get()); });
}

}  // namespace file_system
