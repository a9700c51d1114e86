#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "system/DurableFile.h"
#include "system/posix/FileDescriptor.h"

class DurableFile::Handle {
 public:
  explicit Handle(int fd) : fd(fd) {}
  file_system::FileDescriptor fd;
};

DurableFile::DurableFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DurableFile::~DurableFile() = default;

std::unique_ptr<DurableFile> DurableFile::Create(const std::string& name) {
  // The mode a plain create gives the capture file, which this file may become.
  auto handle = std::make_unique<Handle>(
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
  if (!handle->fd) return nullptr;
  return std::unique_ptr<DurableFile>(new DurableFile(std::move(handle)));
}

bool DurableFile::Write(std::string_view bytes) { return file_system::WriteAll(handle_->fd.get(), bytes); }

bool DurableFile::Sync() { return ::fdatasync(handle_->fd.get()) == 0; }

bool DurableFile::Truncate(unsigned long long size) {
  return ::ftruncate(handle_->fd.get(), static_cast<off_t>(size)) == 0;
}

namespace file_system {

bool RenameReplacing(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void SyncFolderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace file_system
