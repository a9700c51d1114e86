// The serial port on POSIX: a terminal device driven through termios, waited
// on with poll() together with an eventfd that Interrupt() raises.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "serial/AfComPortCore.h"
#include "serial/posix/CustomSpeedLinux.h"
#include "serial/posix/ErrnoFailure.h"
#include "serial/posix/MarkedInput.h"
#include "serial/posix/RawLine.h"
#include "serial/posix/UucpLock.h"

namespace {

std::string PortVariable(std::uint16_t comNumber) { return "OMVI_COM" + std::to_string(comNumber); }

// Whether the driver kept the line's settings. Not the frame: a
// pseudo-terminal always reads back 8 bits without parity. Nor a custom
// speed, which a driver may round.
bool KeptLine(const termios& wanted, const termios& kept, bool customSpeed) {
  const tcflag_t line = CRTSCTS | CLOCAL | CREAD;
  return (wanted.c_cflag & line) == (kept.c_cflag & line) &&
         (wanted.c_iflag & (IXON | IXOFF)) == (kept.c_iflag & (IXON | IXOFF)) &&
         (customSpeed || cfgetospeed(&wanted) == cfgetospeed(&kept));
}

class PosixComPort final : public AfComPortCore {
 public:
  ~PosixComPort() override {
    if (wake_ >= 0) ::close(wake_);
  }

  // COMn is the device OMVI_COM<n> names, else /dev/ttyS<n-1>.
  std::optional<Failure> Open(const PortSettings& settings, std::uint32_t, std::uint32_t) override {
    const std::string variable = PortVariable(settings.ComNumber);
    const char* named = std::getenv(variable.c_str());
    path_ = named ? named : "/dev/ttyS" + std::to_string(settings.ComNumber - 1);
    // Locked before it is opened: opening alone raises DTR on a line
    // another program may be using.
    auto lock = UucpLock::Take(path_, LockFolder(), notice_);
    if (const LockHolder* holder = std::get_if<LockHolder>(&lock))
      return LockedPortFailure(*holder, settings.ComNumber, named ? path_ + " (" + variable + ")" : path_);
    lock_ = std::move(std::get<UucpLock>(lock));
    if (Acquire(path_)) {
      if (SetUp(settings)) return std::nullopt;
      Release();
    }
    lock_.Release();
    return PortFailure(
        ExamineDevice(failedStage_, failedErrno_, settings.ComNumber, path_, variable, named != nullptr));
  }

  std::string DevicePath() const override { return path_; }
  std::string OpenNotice() const override { return notice_; }

  IoResult Read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) return {IoStatus::Done, marks_.Unmark(buffer.data(), static_cast<std::size_t>(n))};
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return {IoStatus::Done, 0};
      return {IoStatus::Gone, 0};  // 0 bytes or EIO: unplugged or hung up
    }
  }

  // A hang-up counts as input: the read after it says the device is gone.
  IoStatus WaitForInput() override {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return IoStatus::Gone;
      }
      if (fds[1].revents != 0) return IoStatus::Interrupted;
      if (fds[0].revents & POLLNVAL) return IoStatus::Gone;
      if (fds[0].revents != 0) return IoStatus::Done;
    }
  }

  IoStatus Pause(std::chrono::steady_clock::time_point until) override {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return IoStatus::Done;
      pollfd wake{wake_, POLLIN, 0};
      if (::poll(&wake, 1, static_cast<int>(left.count())) > 0) return IoStatus::Interrupted;
    }
  }

  IoResult Write(std::span<const char> data) override {
    for (;;) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n > 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return {IoStatus::Gone, 0};
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return {IoStatus::Gone, 0};
      if (fds[1].revents != 0) return {IoStatus::Interrupted, 0};
      if ((fds[0].revents & POLLOUT) == 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
        return {IoStatus::Gone, 0};
    }
  }

  void SetDtr(bool raised) override {
    const int dtr = TIOCM_DTR;
    ::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &dtr);  // fails only without modem lines
  }

  bool DsrRaised() override {
    int lines = 0;
    return ::ioctl(fd_, TIOCMGET, &lines) != 0 || (lines & TIOCM_DSR);
  }

  bool InputQueued() override {
    int queued = 0;
    return ::ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0;
  }

  std::size_t OutputQueued() override {
    int queued = 0;
    return ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
  }

  void Interrupt() override {
    const eventfd_t one = 1;
    // Never read back, so the eventfd stays readable and every wait ends.
    ::eventfd_write(wake_, one);
  }

  void Close() override { Release(); }

 private:
  // Keeps the failing step and its errno for the failure; no errno where
  // the system reported nothing. Always false.
  bool Failed(PortError stage, int error = errno) {
    failedStage_ = stage;
    failedErrno_ = error;
    return false;
  }

  bool Acquire(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Failed(PortError::CannotOpen);
    if (!HoldAlone()) {
      ::close(fd_);  // also drops the flock
      fd_ = -1;
      return false;
    }
    savedCustomSpeed_ = CustomSpeedOf(fd_);
    hasModemLines_ = ::ioctl(fd_, TIOCMGET, &savedModemLines_) == 0;
    return true;
  }

  // flock first: TIOCEXCL alone leaves a window between open and ioctl, and
  // does not stop a second program running as root.
  bool HoldAlone() {
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return Failed(PortError::CannotOpen);
    int exclusive = 0;
    if (::ioctl(fd_, TIOCGEXCL, &exclusive) == 0 && exclusive)
      return Failed(PortError::CannotOpen, EBUSY);  // another program set it
    if (::ioctl(fd_, TIOCEXCL) != 0) return Failed(PortError::CannotOpen);
    if (::tcgetattr(fd_, &savedLine_) != 0) {
      const int error = errno;
      ::ioctl(fd_, TIOCNXCL);
      return Failed(PortError::CannotOpen, error);
    }
    return true;
  }

  bool SetUp(const PortSettings& settings) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return Failed(PortError::EventMask);

    termios line = savedLine_;
    if (!MakeRawLine(settings, line)) return Failed(PortError::Parameters, 0);
    if (::tcsetattr(fd_, TCSANOW, &line) != 0) return Failed(PortError::Parameters);
    const unsigned customSpeed = CustomSpeed(settings.BaudRate);
    if (customSpeed != 0 && !SetCustomSpeed(fd_, customSpeed)) return Failed(PortError::Parameters);
    // tcsetattr succeeds when the driver took any part of the settings.
    termios kept{};
    if (::tcgetattr(fd_, &kept) != 0) return Failed(PortError::Parameters);
    if (!KeptLine(line, kept, customSpeed != 0)) return Failed(PortError::Parameters, 0);

    if (::tcflush(fd_, TCIOFLUSH) != 0) return Failed(PortError::Buffers);

    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return Failed(PortError::Parameters);
    return true;
  }

  void Release() {
    // Flushing first also keeps close() from waiting for output to drain.
    ::tcflush(fd_, TCIOFLUSH);
    ::tcsetattr(fd_, TCSANOW, &savedLine_);
    // termios holds no custom speed, so tcsetattr alone leaves the one set at open.
    if (savedCustomSpeed_ != 0) SetCustomSpeed(fd_, savedCustomSpeed_);
    if (hasModemLines_) ::ioctl(fd_, TIOCMSET, &savedModemLines_);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    lock_.Release();
  }

  std::string path_;
  std::string notice_;
  UucpLock lock_;
  PortError failedStage_ = PortError::CannotOpen;
  int failedErrno_ = 0;
  int fd_ = -1;
  int wake_ = -1;
  termios savedLine_{};
  unsigned savedCustomSpeed_ = 0;
  bool hasModemLines_ = false;
  int savedModemLines_ = 0;
  MarkedInput marks_;
};

}  // namespace

std::unique_ptr<AfComPortCore> CreateAfComPortCore() { return std::make_unique<PosixComPort>(); }
