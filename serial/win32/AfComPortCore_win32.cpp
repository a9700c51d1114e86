// The serial port on Windows: a communications device opened for overlapped
// I/O. Each wait also watches a manual-reset event that Interrupt() raises.
#include <windows.h>

#include <algorithm>
#include <string>

#include "serial/AfComPortCore.h"
#include "serial/win32/AfLineDcb_win32.h"

namespace {

// The one place GetLastError() becomes our error: `stage` is what the failing
// step reports unless the system says there is no such device.
AfComError ErrorFromLastError(DWORD error, AfComError stage) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return AfComError::NoSuchPort;
    default:
      return stage;
  }
}

// How often the receiving thread looks at the queue while no event has come.
constexpr DWORD kRecheckMs = 20;

std::string PortName(std::uint16_t comNumber) {
  const std::string name = "COM" + std::to_string(comNumber);
  // Only COM1 to COM9 are known outside the device namespace.
  return comNumber >= 10 ? "\\\\.\\" + name : name;
}

// One overlapped request at a time, on one thread.
class Overlapped {
 public:
  Overlapped() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Overlapped() {
    if (event_) ::CloseHandle(event_);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;

  bool Valid() const { return event_ != nullptr; }

  OVERLAPPED* Start() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_;
    return &overlapped_;
  }

  // WAIT_OBJECT_0 for the interrupt, WAIT_OBJECT_0 + 1 when the request has
  // ended, else WAIT_TIMEOUT or WAIT_FAILED.
  DWORD Wait(HANDLE interrupt, DWORD milliseconds) const {
    const HANDLE waits[2] = {interrupt, event_};
    return ::WaitForMultipleObjects(2, waits, FALSE, milliseconds);
  }

  // The system must be done with the OVERLAPPED before it is reused or freed.
  void Cancel(HANDLE port) {
    DWORD bytes = 0;
    ::CancelIo(port);
    ::GetOverlappedResult(port, &overlapped_, &bytes, TRUE);
  }

  AfIo Result(HANDLE port) {
    DWORD bytes = 0;
    if (!::GetOverlappedResult(port, &overlapped_, &bytes, FALSE)) return {AfIoResult::Gone, 0};
    return {AfIoResult::Done, bytes};
  }

  // The result of the request just started, which returned `started`: at once,
  // or after waiting for it as long as it takes.
  AfIo Complete(BOOL started, HANDLE port, HANDLE interrupt) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return {AfIoResult::Gone, 0};
    if (started) return Result(port);
    const DWORD woken = Wait(interrupt, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) return Result(port);
    Cancel(port);
    return {woken == WAIT_OBJECT_0 ? AfIoResult::Interrupted : AfIoResult::Gone, 0};
  }

 private:
  HANDLE event_;
  OVERLAPPED overlapped_{};
};

class Win32ComPort final : public AfComPortCore {
 public:
  ~Win32ComPort() override {
    if (interrupt_) ::CloseHandle(interrupt_);
  }

  AfComError Open(const PortSettings& settings, std::uint32_t inBufSize,
                  std::uint32_t outBufSize) override {
    port_ = ::CreateFileA(PortName(settings.ComNumber).c_str(), GENERIC_READ | GENERIC_WRITE,
                          0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port_ == INVALID_HANDLE_VALUE)
      return ErrorFromLastError(::GetLastError(), AfComError::CannotOpen);
    const AfComError error = SetUp(settings, inBufSize, outBufSize);
    if (error != AfComError::None) Release();
    return error;
  }

  // Returns with no request of its own pending.
  AfIo Read(std::span<char> buffer) override {
    DWORD events = 0;
    bool waitPending = false;
    const auto stopWaiting = [&] {
      if (waitPending) waiting_.Cancel(port_);
      waitPending = false;
    };
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!::ClearCommError(port_, &errors, &status)) {
        stopWaiting();
        return {AfIoResult::Gone, 0};
      }
      if (status.cbInQue > 0) {
        stopWaiting();
        const DWORD wanted = std::min<DWORD>(status.cbInQue, buffer.size());
        const AfIo io = reading_.Complete(
            ::ReadFile(port_, buffer.data(), wanted, nullptr, reading_.Start()), port_, interrupt_);
        if (io.result != AfIoResult::Done || io.bytes > 0) return io;
        continue;
      }
      // An EV_RXCHAR that comes after the queue was looked at is kept by the
      // driver and ends the wait at once, so no arrival is missed. The queue
      // is still looked at again now and then, in case a driver drops one.
      if (eventsWork_ && !waitPending) {
        if (::WaitCommEvent(port_, &events, waiting_.Start())) continue;
        if (::GetLastError() == ERROR_IO_PENDING) {
          waitPending = true;
        } else {
          eventsWork_ = false;
        }
      }
      const DWORD woken = waitPending ? waiting_.Wait(interrupt_, kRecheckMs)
                                      : ::WaitForSingleObject(interrupt_, kRecheckMs);
      switch (woken) {
        case WAIT_OBJECT_0:
          stopWaiting();
          return {AfIoResult::Interrupted, 0};
        case WAIT_OBJECT_0 + 1:
          waitPending = false;
          // A driver that cannot report events fails the wait: wine's does
          // for a device without modem lines, such as a pseudo-terminal. The
          // queue is then only looked at now and then, and ClearCommError
          // tells whether the device is still there.
          if (waiting_.Result(port_).result != AfIoResult::Done) eventsWork_ = false;
          break;
        case WAIT_TIMEOUT:
          break;
        default:
          stopWaiting();
          return {AfIoResult::Gone, 0};
      }
    }
  }

  AfIo Write(std::span<const char> data) override {
    const DWORD size = static_cast<DWORD>(data.size());
    const AfIo io = writing_.Complete(
        ::WriteFile(port_, data.data(), size, nullptr, writing_.Start()), port_, interrupt_);
    // Without a write time limit the driver takes nothing only when it has failed.
    if (io.result == AfIoResult::Done && io.bytes == 0) return {AfIoResult::Gone, 0};
    return io;
  }

  // The driver holds output while DSR is low (fOutxDsrFlow), byte by byte, so
  // there is nothing to wait for here.
  AfIoResult WaitForDsr() override {
    return ::WaitForSingleObject(interrupt_, 0) == WAIT_OBJECT_0 ? AfIoResult::Interrupted
                                                                  : AfIoResult::Done;
  }

  void SetDtr(bool raised) override {
    ::EscapeCommFunction(port_, raised ? SETDTR : CLRDTR);  // fails only without modem lines
  }

  void Interrupt() override { ::SetEvent(interrupt_); }

  void Close() override { Release(); }

 private:
  AfComError SetUp(const PortSettings& settings, std::uint32_t inBufSize,
                   std::uint32_t outBufSize) {
    interrupt_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!interrupt_ || !waiting_.Valid() || !reading_.Valid() || !writing_.Valid())
      return AfComError::EventMask;

    // Reads take what is there and return; writes wait as long as it takes.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!::SetCommTimeouts(port_, &timeouts))
      return ErrorFromLastError(::GetLastError(), AfComError::Timeouts);
    if (!::SetupComm(port_, inBufSize, outBufSize))
      return ErrorFromLastError(::GetLastError(), AfComError::Buffers);
    if (!::SetCommMask(port_, EV_RXCHAR))
      return ErrorFromLastError(::GetLastError(), AfComError::EventMask);

    DCB line{};
    line.DCBlength = sizeof(DCB);
    if (!::GetCommState(port_, &line))
      return ErrorFromLastError(::GetLastError(), AfComError::Parameters);
    savedLine_ = line;
    if (!AfMakeLineDcb(settings, inBufSize, line)) return AfComError::Parameters;
    if (!::SetCommState(port_, &line))
      return ErrorFromLastError(::GetLastError(), AfComError::Parameters);
    changedLine_ = true;

    // Whatever waited from before this program is not its input.
    if (!::PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR))
      return ErrorFromLastError(::GetLastError(), AfComError::Buffers);
    return AfComError::None;
  }

  void Release() {
    // Purging first also keeps the close from waiting for output to drain.
    ::PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (changedLine_) ::SetCommState(port_, &savedLine_);
    ::CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    changedLine_ = false;
  }

  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE interrupt_ = nullptr;  // manual-reset, never reset: a core serves one session
  Overlapped waiting_;  // the receiving thread's WaitCommEvent
  bool eventsWork_ = true;
  Overlapped reading_;
  Overlapped writing_;
  DCB savedLine_{};
  bool changedLine_ = false;
};

}  // namespace

std::unique_ptr<AfComPortCore> CreateAfComPortCore() { return std::make_unique<Win32ComPort>(); }
