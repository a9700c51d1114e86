/*
 * Opens a master and slave pair, publishes the slave's path through an environment variable or a
 * link, and moves bytes over the master. The master never blocks, so each transfer tries the call
 * first and uses poll to wait for room or data. The destructor takes back the variable and the
 * link and closes what is still open.
 */
#include "testbed/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Never negative, because poll takes a negative timeout as waiting without end.
int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string PortVariable(int comNumber) { return "OMVI_COM" + std::to_string(comNumber); }

}  // namespace

PortMapping::PortMapping(int comNumber, const std::string& path) : variable_(PortVariable(comNumber)) {
  ::setenv(variable_.c_str(), path.c_str(), 1);
}

PortMapping::~PortMapping() { ::unsetenv(variable_.c_str()); }

// No line settings here: setting the device up is the port's job, as with a
// real device, and the master passes bytes unchanged by its own defaults.
PseudoTerminal::PseudoTerminal() {
  // O_NOCTTY keeps the terminal from becoming the test's controlling one. O_NONBLOCK is what lets
  // ReadWaiting stop when nothing is left and WriteUntilStalled notice a full line.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  // The slave cannot be opened before it is unlocked.
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("unlockpt");
  const char* name = ::ptsname(master_);
  if (name == nullptr) Fail("ptsname");
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open the slave");
}

PseudoTerminal::PseudoTerminal(int comNumber) : PseudoTerminal() {
  portVariable_ = PortVariable(comNumber);
  ::setenv(portVariable_.c_str(), slavePath_.c_str(), 1);
}

PseudoTerminal::~PseudoTerminal() {
  if (!portVariable_.empty()) ::unsetenv(portVariable_.c_str());
  if (!link_.empty()) ::unlink(link_.c_str());
  ReleaseSlave();
  CloseMaster();
}

// Works through our own slave descriptor, so it must come before ReleaseSlave.
void PseudoTerminal::MakeRaw() {
  termios raw{};
  if (::tcgetattr(slave_, &raw) != 0) Fail("tcgetattr");
  ::cfmakeraw(&raw);
  if (::tcsetattr(slave_, TCSANOW, &raw) != 0) Fail("tcsetattr");
}

void PseudoTerminal::LinkAs(const std::string& path) {
  struct stat info {};
  // Only a symbolic link is cleared away; anything else at the path stays and makes symlink fail.
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(path.c_str());  // an earlier run's
  if (::symlink(slavePath_.c_str(), path.c_str()) != 0) Fail("symlink");
  // Set only after success, so the destructor never removes a path we did not link.
  link_ = path;
}

void PseudoTerminal::ReleaseSlave() {
  if (slave_ >= 0) ::close(slave_);
  // The -1 makes a second call do nothing, as in the destructor, and is what HoldsSlave checks.
  slave_ = -1;
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PseudoTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // A stall after some progress is not an error: the rest is tried again, and only 10 seconds
    // without a single byte taken throws.
    const std::size_t written = WriteUntilStalled(bytes, std::chrono::seconds(10));
    if (written == 0) throw std::runtime_error("the port takes nothing");
    bytes.remove_prefix(written);
  }
}

std::size_t PseudoTerminal::WriteUntilStalled(std::string_view bytes, std::chrono::milliseconds stall) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("write to the master");
    pollfd out{master_, POLLOUT, 0};
    // The stall time starts afresh at each wait, so it limits one pause and not the whole write.
    if (::poll(&out, 1, static_cast<int>(stall.count())) == 0) break;
  }
  return done;
}

std::string PseudoTerminal::Read(std::size_t count, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  std::string got;
  while (got.size() < count) {
    // Takes everything there, so the result may be longer than count: asked for 5 with 8 bytes
    // waiting, it returns 8. At the deadline it returns what has come so far.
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
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// Asks the slave side how many bytes are still unread there, so it needs the slave still held.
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
