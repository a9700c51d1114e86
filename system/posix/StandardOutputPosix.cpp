#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/StandardOutput.h"
#include "system/posix/FileDescriptor.h"

namespace file_system {
namespace {

bool g_outputThere = true;

constexpr int kNoProgressMs = 10000;

// A pipe, a socket or a terminal may block for good on a reader that never
// comes: each write waits until it can take a PIPE_BUF's worth at once.
bool WriteWithoutBlockingForGood(std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd watch{STDOUT_FILENO, POLLOUT, 0};
    const int ready = ::poll(&watch, 1, kNoProgressMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void TakeStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (fd == STDOUT_FILENO) g_outputThere = false;
    // open() takes the lowest free number, which is this one.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

bool WriteToStandardOutput(std::span<const std::string_view> pieces) {
  if (!g_outputThere) return false;
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0) return false;
  const bool onDisk = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
  for (const std::string_view piece : pieces)
    if (!(onDisk ? WriteAll(STDOUT_FILENO, piece) : WriteWithoutBlockingForGood(piece))) return false;
  return true;
}

}  // namespace file_system
