#include "bench/WatchedLine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

WatchedLine::WatchedLine() {
  line_.MakeRaw();
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listener_ = std::thread(&WatchedLine::Listen, this);
}

WatchedLine::~WatchedLine() {
  if (::write(wake_[1], "x", 1) < 0) std::abort();
  listener_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void WatchedLine::LetGo() {
  const std::lock_guard lock(mutex_);
  line_.ReleaseSlave();
}

void WatchedLine::Feed(std::string_view bytes) {
  fed_.append(bytes);
  try {
    written_ += line_.WriteUntilStalled(std::string_view(fed_).substr(written_), std::chrono::milliseconds(0));
  } catch (const std::system_error&) {
    // A line the reader has let go of takes nothing more; what came through
    // tells the bench.
  }
}

void WatchedLine::Listen() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{line_.Master(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(line_.Master(), buffer, sizeof buffer);
    const auto now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      continue;
    } else if (!line_.HoldsSlave()) {
      // No one holds the device any more: a read fails with EIO.
      hangup_ = now;
      changed_.notify_all();
      return;
    } else {
      // The bench's own hold keeps the line up; nothing to read yet.
      continue;
    }
    reads_.emplace_back(received_.size(), now);
    changed_.notify_all();
  }
}

std::optional<WatchedLine::Clock::time_point> WatchedLine::WaitFor(std::string_view bytes,
                                                                   std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> when;
  changed_.wait_for(lock, limit, [&] {
    const std::size_t at = received_.find(bytes);
    if (at == std::string::npos) return false;
    // The first read that completed them tells when.
    for (const auto& [size, time] : reads_) {
      if (size >= at + bytes.size()) {
        when = time;
        break;
      }
    }
    return true;
  });
  return when;
}

std::optional<WatchedLine::Clock::time_point> WatchedLine::WaitForHangup(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return hangup_.has_value(); });
  return hangup_;
}
