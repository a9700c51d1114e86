// The operating-system side of one serial port, private to serial/. Each
// operating system implements it in its backend folder (posix/, win32/); the
// threads, queues, handshake and events above it are the same everywhere, and
// a stand-in device can take its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "serial/PortError.h"
#include "serial/PortSettings.h"
#include "system/Failure.h"

enum class IoStatus {
  Done,
  Interrupted,  // Interrupt() was called
  Gone,         // the device went away or failed; it will not work again
};

struct IoResult {
  IoStatus status;
  std::size_t bytes;
};

class AfComPortCore {
 public:
  virtual ~AfComPortCore() = default;

  // Opens COM<settings.ComNumber> for this program alone and sets the line up.
  // On failure the device is released again and the failure tells why.
  virtual std::optional<Failure> Open(const PortSettings& settings, std::uint32_t inBufSize,
                                      std::uint32_t outBufSize) = 0;
  // The device Open opened or tried, as the system names it.
  virtual std::string DevicePath() const = 0;
  // What the last Open that succeeded passed over and the user should hear
  // of; empty where nothing.
  virtual std::string OpenNotice() const { return {}; }

  // Reads up to buffer.size() bytes of the input waiting, without waiting:
  // Done with 0 bytes when none waits.
  virtual IoResult Read(std::span<char> buffer) = 0;
  // Waits until input is there: Done, Interrupted, or Gone.
  virtual IoStatus WaitForInput() = 0;
  // Waits until Now() reaches `until`: Done, or Interrupted.
  virtual IoStatus Pause(std::chrono::steady_clock::time_point until) = 0;
  // The clock Pause waits by. A stand-in device may keep time of its own.
  virtual std::chrono::steady_clock::time_point Now() const { return std::chrono::steady_clock::now(); }
  // Writes a part of data, at least one byte, waiting while the line takes
  // none.
  virtual IoResult Write(std::span<const char> data) = 0;
  virtual void SetDtr(bool raised) = 0;
  // Whether the device raises DSR; a device without modem lines counts as
  // raising it. Any thread.
  virtual bool DsrRaised() = 0;
  // Whether the system holds received bytes that no Read has taken yet. Any thread.
  virtual bool InputQueued() = 0;
  // The bytes written that the system has not sent yet.
  virtual std::size_t OutputQueued() = 0;

  // Makes every wait, running or later, return Interrupted. Any thread.
  virtual void Interrupt() = 0;
  // Discards input and output not yet transferred, restores the line settings
  // the device had and releases it. Only once no thread uses the core.
  virtual void Close() = 0;
};

// The system's serial port, from the backend built for this system.
std::unique_ptr<AfComPortCore> CreateAfComPortCore();
