// The serial port on Windows: a communications device opened for overlapped
// I/O. Each wait also watches a manual-reset event that Interrupt() raises.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "serial/AfComPortCore.h"
#include "serial/win32/LastErrorFailure.h"
#include "serial/win32/LineDcbWin32.h"

namespace {

// How often the receiving thread looks at the queue where events cannot be
// relied on.
constexpr DWORD kRecheckMs = 20;

// Wine reports no arrival on a pseudo-terminal, its stand-in for a serial
// device, so there the queue is looked at now and then; Windows itself keeps
// an EV_RXCHAR that comes while no wait is pending and ends the next wait
// with it, so no arrival goes unreported.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// COM1 to COM9 are known by their plain names; from COM10 on a port is
// reached only through the device namespace.
std::string PortPath(std::uint16_t comNumber) {
  const std::string name = "COM" + std::to_string(comNumber);
  return comNumber < 10 ? name : "\\\\.\\" + name;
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

  IoResult Result(HANDLE port) {
    DWORD bytes = 0;
    if (!::GetOverlappedResult(port, &overlapped_, &bytes, FALSE)) return {IoStatus::Gone, 0};
    return {IoStatus::Done, bytes};
  }

  // The result of the request just started, which returned `started`: at once,
  // or after waiting for it as long as it takes.
  IoResult Complete(BOOL started, HANDLE port, HANDLE interrupt) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return {IoStatus::Gone, 0};
    if (started) return Result(port);
    const DWORD woken = Wait(interrupt, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) return Result(port);
    Cancel(port);
    return {woken == WAIT_OBJECT_0 ? IoStatus::Interrupted : IoStatus::Gone, 0};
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

  std::optional<Failure> Open(const PortSettings& settings, std::uint32_t inBufSize,
                              std::uint32_t outBufSize) override {
    path_ = PortPath(settings.ComNumber);
    port_ = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    if (port_ == INVALID_HANDLE_VALUE) {
      Failed(PortError::CannotOpen);
    } else {
      if (SetUp(settings, inBufSize, outBufSize)) return std::nullopt;
      Release();
    }
    return PortFailure(failedStage_, failedError_, settings.ComNumber, path_);
  }

  std::string DevicePath() const override { return path_; }

  IoResult Read(std::span<char> buffer) override {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port_, &errors, &status)) return {IoStatus::Gone, 0};
    if (status.cbInQue == 0) return {IoStatus::Done, 0};
    const DWORD wanted = std::min<DWORD>(status.cbInQue, buffer.size());
    return reading_.Complete(::ReadFile(port_, buffer.data(), wanted, nullptr, reading_.Start()), port_, interrupt_);
  }

  // Returns with no request of its own pending.
  IoStatus WaitForInput() override {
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
        return IoStatus::Gone;
      }
      if (status.cbInQue > 0) {
        stopWaiting();
        return IoStatus::Done;
      }
      if (eventsWork_ && !waitPending) {
        if (::WaitCommEvent(port_, &events, waiting_.Start())) continue;
        if (::GetLastError() == ERROR_IO_PENDING) {
          waitPending = true;
        } else {
          eventsWork_ = false;
        }
      }
      const DWORD limit = underWine_ || !eventsWork_ ? kRecheckMs : INFINITE;
      const DWORD woken = waitPending ? waiting_.Wait(interrupt_, limit) : ::WaitForSingleObject(interrupt_, limit);
      switch (woken) {
        case WAIT_OBJECT_0: stopWaiting(); return IoStatus::Interrupted;
        case WAIT_OBJECT_0 + 1:
          waitPending = false;
          // A driver that cannot report events fails the wait: wine's does
          // for a device without modem lines, such as a pseudo-terminal. The
          // queue is then only looked at now and then, and ClearCommError
          // tells whether the device is still there.
          if (waiting_.Result(port_).status != IoStatus::Done) eventsWork_ = false;
          break;
        case WAIT_TIMEOUT: break;
        default: stopWaiting(); return IoStatus::Gone;
      }
    }
  }

  IoStatus Pause(std::chrono::steady_clock::time_point until) override {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return IoStatus::Done;
      if (::WaitForSingleObject(interrupt_, static_cast<DWORD>(left.count())) != WAIT_TIMEOUT)
        return IoStatus::Interrupted;
    }
  }

  // With the DTR/DSR handshake the driver also holds output while DSR is low
  // (fOutxDsrFlow), byte by byte.
  IoResult Write(std::span<const char> data) override {
    const DWORD size = static_cast<DWORD>(data.size());
    const IoResult io =
        writing_.Complete(::WriteFile(port_, data.data(), size, nullptr, writing_.Start()), port_, interrupt_);
    // Without a write time limit the driver takes nothing only when it has failed.
    if (io.status == IoStatus::Done && io.bytes == 0) return {IoStatus::Gone, 0};
    return io;
  }

  bool InputQueued() override {
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(port_, &errors, &status) && status.cbInQue > 0;
  }

  std::size_t OutputQueued() override {
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(port_, &errors, &status) ? status.cbOutQue : 0;
  }

  bool DsrRaised() override {
    DWORD lines = 0;
    return !::GetCommModemStatus(port_, &lines) || (lines & MS_DSR_ON);
  }

  void SetDtr(bool raised) override {
    ::EscapeCommFunction(port_, raised ? SETDTR : CLRDTR);  // fails only without modem lines
  }

  void Interrupt() override { ::SetEvent(interrupt_); }

  void Close() override { Release(); }

 private:
  // Keeps the failing step and the system's code for the failure;
  // ERROR_SUCCESS where the system reported nothing. Always false.
  bool Failed(PortError stage, DWORD error = ::GetLastError()) {
    failedStage_ = stage;
    failedError_ = error;
    return false;
  }

  bool SetUp(const PortSettings& settings, std::uint32_t inBufSize, std::uint32_t outBufSize) {
    interrupt_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!interrupt_ || !waiting_.Valid() || !reading_.Valid() || !writing_.Valid()) return Failed(PortError::EventMask);

    // Reads take what is there and return; writes wait as long as it takes.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!::SetCommTimeouts(port_, &timeouts)) return Failed(PortError::Timeouts);
    if (!::SetupComm(port_, inBufSize, outBufSize)) return Failed(PortError::Buffers);
    if (!::SetCommMask(port_, EV_RXCHAR)) return Failed(PortError::EventMask);

    DCB line{};
    line.DCBlength = sizeof(DCB);
    if (!::GetCommState(port_, &line)) return Failed(PortError::Parameters);
    savedLine_ = line;
    if (!MakeLineDcb(settings, inBufSize, line)) return Failed(PortError::Parameters, ERROR_SUCCESS);
    if (!::SetCommState(port_, &line)) return Failed(PortError::Parameters);
    changedLine_ = true;

    // Whatever waited from before this program is not its input.
    if (!::PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR)) return Failed(PortError::Buffers);
    return true;
  }

  void Release() {
    // Purging first also keeps the close from waiting for output to drain.
    ::PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (changedLine_) ::SetCommState(port_, &savedLine_);
    ::CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    changedLine_ = false;
  }

  std::string path_;
  PortError failedStage_ = PortError::CannotOpen;
  DWORD failedError_ = ERROR_SUCCESS;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE interrupt_ = nullptr;  // manual-reset, never reset: a core serves one session
  Overlapped waiting_;          // the receiving thread's WaitCommEvent
  bool eventsWork_ = true;
  const bool underWine_ = UnderWine();
  Overlapped reading_;
  Overlapped writing_;
  DCB savedLine_{};
  bool changedLine_ = false;
};

}  // namespace

std::unique_ptr<AfComPortCore> CreateAfComPortCore() { return std::make_unique<Win32ComPort>(); }
