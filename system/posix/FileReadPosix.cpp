/*
 * Tells plain files from everything else and reads them from start to end. Open examines the
 * descriptor it has opened, not the name again, so the file it measures is the one it reads, and
 * the reader closes it even when Open throws. Failures there and in Read come as FailureError,
 * whereas the two queries by name answer false or -1.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "system/FileRead.h"
#include "system/SystemError.h"
#include "system/posix/FileDescriptor.h"

namespace file_system {

bool IsPlainFile(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

long long FileSize(const std::string& name) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long long>(status.st_size);
}

namespace {

class PosixFileReader final : public FileReader {
 public:
  PosixFileReader(const std::string& name, int fd) : name_(name), fd_(fd) {}
  std::uint64_t Size() const override { return size_; }
  // May bring less than `room`; with room to fill, zero means the end of the file.
  std::size_t Read(char* into, std::size_t room) override {
    for (;;) {
      const ssize_t got = ::read(fd_.get(), into, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw FailureError(FileFailure(FailureKind::Load, name_));
    }
  }

  std::string name_;
  FileDescriptor fd_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<FileReader> FileReader::Open(const std::string& name) {
  // Non-blocking so that a pipe put in the file's place cannot hang start-up.
  auto reader = std::make_unique<PosixFileReader>(
      name, Uninterrupted([&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  struct stat status;
  if (!reader->fd_ || ::fstat(reader->fd_.get(), &status) != 0)
    throw FailureError(FileFailure(FailureKind::Load, name));
  if (!S_ISREG(status.st_mode)) throw FailureError(FileFailure(FailureKind::Load, name, "it is no plain file"));
  // The size as of opening: a file that grows meanwhile can yield more bytes than this.
  reader->size_ = static_cast<std::uint64_t>(status.st_size);
  return reader;
}

}  // namespace file_system
