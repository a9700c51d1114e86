#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/posix/OwnFile.h"

namespace file_system {

Found Classify(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return Found::Link;
  if (S_ISFIFO(status.st_mode)) return Found::Pipe;
  if (S_ISSOCK(status.st_mode)) return Found::Socket;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return Found::Device;
  if (S_ISDIR(status.st_mode)) return Found::Folder;
  return status.st_uid == ::geteuid() ? Found::OwnFile : Found::OthersFile;
}

FileDescriptor OpenOwn(const std::string& name, int flags, Found& found) {
  // Looked at first, so that a device is never opened at all.
  found = WhatIsAt(name);
  if (found != Found::OwnFile) return FileDescriptor(-1);
  FileDescriptor fd(
      Uninterrupted([&] { return ::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  struct stat status;
  if (!fd) {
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

void GivePermissions(int fd, const FilePermissions& permissions) {
  if (!permissions.known) return;
  struct stat status;
  if (::fstat(fd, &status) != 0) return;
  unsigned mode = permissions.mode;
  if (permissions.group >= 0 && static_cast<long long>(status.st_gid) != permissions.group &&
      ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(permissions.group)) != 0)
    mode &= ~0070u;
  ::fchmod(fd, static_cast<mode_t>(mode));
}

FileDescriptor CreateOwn(const std::string& name, int flags, const FilePermissions& permissions) {
  // Private until it has its permissions, so that nobody opens it in between.
  FileDescriptor fd(Uninterrupted([&] {
    return ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  permissions.known ? 0600 : 0666);
  }));
  if (fd) GivePermissions(fd.get(), permissions);
  return fd;
}

}  // namespace file_system
