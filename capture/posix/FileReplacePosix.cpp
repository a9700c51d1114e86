#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include "capture/FileSystem.h"
#include "capture/posix/FileDescriptor.h"

namespace file_system {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link stays a link: the new contents replace the file it points to.
std::string ResolvedTarget(const std::string& name) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : name;
}

bool OpensForWriting(const std::string& name) {
  return static_cast<bool>(FileDescriptor(::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)));
}

void SyncFolder(const std::string& folder) {
  // The new contents are in place by now; a folder that cannot be synced only
  // leaves the rename to the system's next flush.
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

// Writes the pieces to a new file in `folder` with the owner and mode of `existing`
// and flushes it to disk. `temporary` names the file once it exists.
WriteFault WriteTemporary(const std::string& folder, std::span<const std::string_view> pieces, const struct stat& existing,
                          std::string& temporary) {
  std::string name = folder + "/.omvi_32-XXXXXX";
  FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return WriteFault::CannotCreate;
  temporary = name;
  // Only root can hand the file back to another owner; anyone else keeps it.
  [[maybe_unused]] const int owned = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
  if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return WriteFault::CannotCreate;
  bool written = true;
  for (const std::string_view piece : pieces) written = written && WriteAll(fd.get(), piece);
  written = written && ::fsync(fd.get()) == 0;
  if (!fd.Close() || !written) return WriteFault::ShortWrite;
  return WriteFault::None;
}

}  // namespace

bool CreateNewFile(const std::string& name) {
  return static_cast<bool>(
      FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666)));
}

void RemoveFile(const std::string& name) { ::unlink(name.c_str()); }

WriteFault ReplaceFileSafely(const std::string& name, std::span<const std::string_view> pieces) {
  struct stat existing;
  // The rename would replace a read-only file in a writable folder, so the file
  // itself is asked whether it may be written.
  if (::stat(name.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) || !OpensForWriting(name))
    return WriteFault::CannotCreate;

  const std::string target = ResolvedTarget(name);
  std::string temporary;
  WriteFault fault = WriteTemporary(FolderOf(target), pieces, existing, temporary);
  if (fault == WriteFault::None) {
    if (::rename(temporary.c_str(), target.c_str()) == 0) {
      SyncFolder(FolderOf(target));
      return WriteFault::None;
    }
    fault = WriteFault::CannotCreate;
  }
  if (!temporary.empty()) ::unlink(temporary.c_str());
  return fault;
}

}  // namespace file_system
