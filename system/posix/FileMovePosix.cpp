#include <fcntl.h>
#include <sys/stat.h>

#include "system/FileMove.h"
#include "system/SystemError.h"
#include "system/posix/FileDescriptor.h"
#include "system/posix/TemporaryFile.h"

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

Failure MoveFailure(const std::string& from, const std::string& to) {
  return FileFailure(FailureKind::Move, from + " to " + to);
}

// `to` gets a copy of the file `from` with its mode, owner and times. The copy
// is made under a temporary name beside `to` and synced before it takes its
// name, so that a run killed meanwhile never leaves a cut-off `to`.
std::optional<Failure> CopyNoReplace(const std::string& from, const std::string& to) {
  struct stat taken;
  if (::lstat(to.c_str(), &taken) == 0) return FileFailure(FailureKind::Move, from + " to " + to, EEXIST);
  FileDescriptor source(
      Uninterrupted([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  struct stat status;
  if (!source || ::fstat(source.get(), &status) != 0) return MoveFailure(from, to);
  if (!S_ISREG(status.st_mode)) return FileFailure(FailureKind::Move, from + " to " + to, "it is no plain file");

  std::string temporary;
  const FileDescriptor copy = CreateTemporary(FolderOf(to), NameIn(to), 0600, temporary);
  if (!copy) return MoveFailure(from, to);
  // Only root can hand the copy back to another owner; anyone else keeps it.
  [[maybe_unused]] const int owned = ::fchown(copy.get(), status.st_uid, status.st_gid);
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  const bool copied = CopyAll(source.get(), copy.get()) && ::fchmod(copy.get(), status.st_mode & 07777) == 0 &&
                      ::futimens(copy.get(), times) == 0 && Uninterrupted([&] { return ::fsync(copy.get()); }) == 0;
  // Still open, so still locked while it takes its name.
  if (!copied || !PlaceNoReplace(temporary, to)) {
    const Failure failure = MoveFailure(from, to);
    ::unlink(temporary.c_str());
    return failure;
  }
  SyncFolder(FolderOf(to));
  return std::nullopt;
}

}  // namespace

std::optional<Failure> MoveNoReplace(const std::string& from, const std::string& to) {
  struct stat status;
  if (::lstat(from.c_str(), &status) != 0) return MoveFailure(from, to);
  // A link stays a link, and the file it leads to stays until the write
  // replaces its text.
  if (S_ISLNK(status.st_mode)) return CopyNoReplace(from, to);
  if (PlaceNoReplace(from, to)) {
    SyncFolder(FolderOf(to));
    SyncFolder(FolderOf(from));
    return std::nullopt;
  }
  if (errno != EXDEV) return MoveFailure(from, to);
  if (std::optional<Failure> failure = CopyNoReplace(from, to)) return failure;
  // Should the original stay (its folder read-only), the backup copy is made all the same.
  ::unlink(from.c_str());
  return std::nullopt;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return Uninterrupted([&] { return ::rename(from.c_str(), to.c_str()); }) == 0;
}

void SyncFolderOf(const std::string& file) { SyncFolder(FolderOf(file)); }

void RemoveFile(const std::string& name) { ::unlink(name.c_str()); }

}  // namespace file_system
