/*
 * Plays the device end of a pseudo-terminal. The constructor opens both sides and publishes the
 * slave's path in the environment, so it must run before the port looks that path up. Traffic goes
 * through the non-blocking master, with poll doing the waiting. The slave descriptor stays open
 * until destruction, which keeps the line up while the port itself is closed.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down and stops at 0, because poll takes a negative timeout as no limit: 0.9 ms left gives
// 0, as does a deadline already past.
int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PortMapping::PortMapping(int comNumber, const std::string& path)
    : variable_("OMVI_COM" + std::to_string(comNumber)) {
  ::setenv(variable_.c_str(), path.c_str(), 1);
}

PortMapping::~PortMapping() { ::unsetenv(variable_.c_str()); }

PseudoTerminal::PseudoTerminal(int comNumber) : comNumber_(comNumber) {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::setenv(("OMVI_COM" + std::to_string(comNumber_)).c_str(), slavePath_.c_str(), 1);
}

PseudoTerminal::~PseudoTerminal() {
  ::unsetenv(("OMVI_COM" + std::to_string(comNumber_)).c_str());
  CloseMaster();
  ::close(slave_);
}

void PseudoTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t written = WriteUntilStalled(bytes, std::chrono::seconds(10));
    if (written == 0) throw std::runtime_error("the port takes nothing");
    bytes.remove_prefix(written);
  }
}

std::size_t PseudoTerminal::WriteUntilStalled(std::string_view bytes,
                                              std::chrono::milliseconds stall) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("write to master failed");
    pollfd out{master_, POLLOUT, 0};
    // The wait starts afresh after each partial write, so a slow line that keeps moving does not
    // count as stalled. An interrupted poll returns -1 and the write is tried again.
    if (::poll(&out, 1, static_cast<int>(stall.count())) == 0) break;
  }
  return done;
}

std::string PseudoTerminal::Read(std::size_t count, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  std::string got;
  while (got.size() < count) {
    // This takes all that waits, so the result can exceed the count: asked for 4 with 6 waiting,
    // it returns 6.
    got += ReadWaiting();
    if (got.size() >= count) break;
    pollfd in{master_, POLLIN, 0};
    if (::poll(&in, 1, MillisecondsLeft(end)) <= 0) break;
  }
  return got;
}

std::string PseudoTerminal::ReadWaiting() {
  std::string got;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // On the non-blocking master an empty line ends the loop with EAGAIN instead of hanging.
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

bool PseudoTerminal::WaitUntilTaken(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    int waiting = 0;
    ::ioctl(slave_, FIONREAD, &waiting);
    if (waiting == 0) {
      // The port's thread may still be between its read and its queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return true;
    }
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // With -1 stored, the destructor's own call does nothing after a test has hung up.
  master_ = -1;
}
