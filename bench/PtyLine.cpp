/*
 * Plays the far end of a serial line on a pseudo-terminal and records when the reader's bytes and
 * its hangup arrive. A listener thread reads the master side, stamps each read and wakes the
 * waiting calls under one mutex. Feed works on its own buffer outside that mutex, so it belongs to
 * a single thread. A hangup is recorded only after LetGo has closed the bench's own hold on the
 * device.
 */
#include "bench/PtyLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

PtyLine::PtyLine() {
  termios raw{};
  cfmakeraw(&raw);
  char name[256] = {};
  if (::openpty(&master_, &deviceHold_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  device_ = name;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(deviceHold_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listener_ = std::thread(&PtyLine::Listen, this);
}

PtyLine::~PtyLine() {
  // The listener polls without a time limit, so a byte in the pipe wakes it; the descriptors close
  // only after the join.
  if (::write(wake_[1], "x", 1) < 0) std::abort();
  listener_.join();
  if (deviceHold_ >= 0) ::close(deviceHold_);
  ::close(master_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void PtyLine::LetGo() {
  const std::lock_guard lock(mutex_);
  if (deviceHold_ >= 0) ::close(deviceHold_);
  deviceHold_ = -1;
}

void PtyLine::Feed(std::string_view bytes) {
  fed_.append(bytes);
  while (written_ < fed_.size()) {
    const ssize_t n = ::write(master_, fed_.data() + written_, fed_.size() - written_);
    if (n < 0 && errno == EINTR) continue;
    // The master does not block: when it is full, the rest stays queued from written_ on for the
    // next call.
    if (n <= 0) return;
    written_ += static_cast<std::size_t>(n);
  }
}

void PtyLine::Listen() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // Taken before the lock, so that waiting for the mutex does not count as the line's delay.
    const auto now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      continue;
    } else if (deviceHold_ < 0) {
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

std::optional<PtyLine::Clock::time_point> PtyLine::WaitFor(std::string_view bytes, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> when;
  changed_.wait_for(lock, limit, [&] {
    const std::size_t at = received_.find(bytes);
    if (at == std::string::npos) return false;
    // The first read that completed them tells when.
    for (const auto& [size, time] : reads_) {
      // Reads of 2 bytes and then 1 leave sizes 2 and 3; a 3-byte sequence at 0 needs size 3, so
      // the second read's time counts.
      if (size >= at + bytes.size()) {
        when = time;
        break;
      }
    }
    return true;
  });
  return when;
}

std::optional<PtyLine::Clock::time_point> PtyLine::WaitForHangup(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return hangup_.has_value(); });
  return hangup_;
}
