/*
 * Sorts what is at a path by kind and owner, and opens, reads and removes files by that answer.
 * Classify holds the rule: WhatIsAt applies it to a name, and OpenOwn applies it again to the open
 * descriptor, since the name may have changed hands in between. Creating files with a given look
 * and making private folders rest on the same care about ownership and permission bits.
 */
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/FileSystem.h"
#include "system/posix/OwnFile.h"
#include "system/posix/TemporaryFile.h"

namespace file_system {

// Link can only come out of an lstat, as stat and fstat report no links.
Found Classify(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return Found::Link;
  if (S_ISFIFO(status.st_mode)) return Found::Pipe;
  if (S_ISSOCK(status.st_mode)) return Found::Socket;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return Found::Device;
  if (S_ISDIR(status.st_mode)) return Found::Folder;
  return status.st_uid == ::geteuid() ? Found::OwnFile : Found::OthersFile;
}

FileLook LookOf(const std::string& name) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  // The mask drops the setuid, setgid and sticky bits: 04755 becomes 0755.
  return {true, static_cast<unsigned>(status.st_mode & 0777), static_cast<long long>(status.st_gid)};
}

Found WhatIsAt(const std::string& name) {
  struct stat status;
  return ::lstat(name.c_str(), &status) == 0 ? Classify(status) : Found::Nothing;
}

FileDescriptor OpenOwn(const std::string& name, int flags, Found& found) {
  // Looked at first, so that a device is never opened at all.
  found = WhatIsAt(name);
  if (found != Found::OwnFile) return FileDescriptor(-1);
  FileDescriptor fd(
      Uninterrupted([&] { return ::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  struct stat status;
  if (!fd) {
    // O_NOFOLLOW fails with ELOOP when a link took the name after the look above.
    if (errno == ELOOP) found = Found::Link;
    return fd;
  }
  if (::fstat(fd.get(), &status) != 0) return FileDescriptor(-1);
  found = Classify(status);
  if (found != Found::OwnFile) return FileDescriptor(-1);
  // Writes and reads of a plain file never wait anyway; this keeps them whole.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void GiveLook(int fd, const FileLook& look) {
  if (!look.known) return;
  struct stat status;
  if (::fstat(fd, &status) != 0) return;
  // If the group cannot be set, 0660 becomes 0600. An owner of -1 in the fchown leaves the owner
  // unchanged.
  unsigned mode = look.mode;
  if (look.group >= 0 && static_cast<long long>(status.st_gid) != look.group &&
      ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(look.group)) != 0)
    mode &= ~0070u;
  ::fchmod(fd, static_cast<mode_t>(mode));
}

FileDescriptor CreateOwn(const std::string& name, int flags, const FileLook& look) {
  // Private until it has its look, so that nobody opens it in between.
  FileDescriptor fd(Uninterrupted([&] {
    // O_EXCL makes a taken name fail with EEXIST, the errno that callers test before they turn to
    // the existing file.
    return ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, look.known ? 0600 : 0666);
  }));
  if (fd) GiveLook(fd.get(), look);
  return fd;
}

Found RemoveOwnFile(const std::string& name) {
  const Found found = WhatIsAt(name);
  if (found == Found::OwnFile) ::unlink(name.c_str());
  return found;
}

namespace {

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

std::vector<std::string> LockFallbackFolders() {
  std::vector<std::string> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is passed over; /tmp comes last in either case, so the list is never empty.
  if (runtime != nullptr && runtime[0] == '/') folders.emplace_back(runtime);
  folders.emplace_back("/tmp");
  return folders;
}

}  // namespace file_system
