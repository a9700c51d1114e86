#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "system/FileReplace.h"
#include "system/Paths.h"
#include "system/SystemError.h"
#include "system/TemporaryName.h"
#include "system/posix/FileDescriptor.h"
#include "system/posix/OwnFile.h"
#include "system/posix/TemporaryFile.h"

namespace file_system {
namespace {

bool OpensForWriting(const std::string& name) {
  return static_cast<bool>(FileDescriptor(
      Uninterrupted([&] { return ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); })));
}

bool WritePieces(int fd, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces)
    if (!WriteAll(fd, piece)) return false;
  return true;
}

// The folder takes no new file, so the text goes over the file itself. Room
// for all of it is reserved first, so that a full disk stops the write before
// a byte of the earlier text is lost.
std::optional<Failure> WriteInPlace(const std::string& target, std::span<const std::string_view> pieces) {
  FileDescriptor fd(
      Uninterrupted([&] { return ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!fd) return FileFailure(FailureKind::Create, target);
  off_t length = 0;
  for (const std::string_view piece : pieces) length += static_cast<off_t>(piece.size());
  if (length > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    return FileFailure(FailureKind::Write, target);
  const bool written = WritePieces(fd.get(), pieces) &&
                       Uninterrupted([&] { return ::ftruncate(fd.get(), length); }) == 0 &&
                       Uninterrupted([&] { return ::fsync(fd.get()); }) == 0;
  if (!written) return FileFailure(FailureKind::Write, target);
  return std::nullopt;
}

// Writes the temporary file and gives it the target's name.
std::optional<Failure> WriteAndRename(int fd, const std::string& temporary, const std::string& target,
                                      std::span<const std::string_view> pieces) {
  if (!WritePieces(fd, pieces) || Uninterrupted([&] { return ::fsync(fd); }) != 0)
    return FileFailure(FailureKind::Write, target);
  // Still open, so still locked while it takes its name.
  if (Uninterrupted([&] { return ::rename(temporary.c_str(), target.c_str()); }) != 0)
    return FileFailure(FailureKind::Create, target);
  return std::nullopt;
}

}  // namespace

std::optional<Failure> WriteFileSafely(const std::string& name, std::span<const std::string_view> pieces,
                                       const FilePermissions& permissions) {
  // A link stays a link: the file it leads to gets the text.
  const std::string target = ResolvePath(name).path;
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // The rename would replace a read-only file in a writable folder, so the
  // file itself is asked whether it may be written.
  if (exists && !S_ISREG(existing.st_mode)) return FileFailure(FailureKind::Create, target, "it is no plain file");
  if (exists && !OpensForWriting(target)) return FileFailure(FailureKind::Create, target);

  const std::string folder = FolderOf(target);
  std::string temporary;
  // An existing file keeps its mode and owner; a new one gets the permissions, or
  // what a plain create gives it.
  const FileDescriptor fd =
      CreateTemporary(folder, NameIn(target), exists || permissions.known ? 0600 : 0666, temporary);
  if (!fd) return exists ? WriteInPlace(target, pieces) : FileFailure(FailureKind::Create, target);
  std::optional<Failure> failure;
  if (exists) {
    // Only root can hand the file back to another owner; anyone else keeps it.
    [[maybe_unused]] const int owned = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) failure = FileFailure(FailureKind::Create, target);
  } else {
    GivePermissions(fd.get(), permissions);
  }
  if (!failure) failure = WriteAndRename(fd.get(), temporary, target, pieces);
  if (failure) {
    ::unlink(temporary.c_str());
    return failure;
  }
  SyncFolder(folder);
  return std::nullopt;
}

void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string fileName = NameIn(path);
  DIR* folder = ::opendir(FolderOf(path).c_str());
  if (folder == nullptr) return;
  const int folderFd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsTemporaryNameOf(entry->d_name, fileName)) continue;
    FileDescriptor fd(Uninterrupted(
        [&] { return ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    struct stat held;
    // A live run holds its temporary file locked; another user's is theirs.
    if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
      continue;
    struct stat named;
    if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(folder);
}

}  // namespace file_system
