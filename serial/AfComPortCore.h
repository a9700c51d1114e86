// The operating-system side of one serial port, private to serial/. Each
// operating system implements it in one file (posix/, win32/); the threads,
// queues and events above it are the same everywhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "serial/PortError.h"
#include "serial/PortSettings.h"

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
  // On failure the device is released again and the error names the stage.
  virtual PortError Open(const PortSettings& settings, std::uint32_t inBufSize, std::uint32_t outBufSize) = 0;

  // Reads up to buffer.size() bytes of the input waiting, without waiting:
  // Done with 0 bytes when none waits.
  virtual IoResult Read(std::span<char> buffer) = 0;
  // Waits until input is there: Done, Interrupted, or Gone.
  virtual IoStatus WaitForInput() = 0;
  // Waits until `until` has passed: Done, or Interrupted.
  virtual IoStatus Pause(std::chrono::steady_clock::time_point until) = 0;
  // Writes a part of data, at least one byte, waiting while the line takes
  // none; with the DTR/DSR handshake only while the device raises DSR (a
  // device without modem lines counts as raising it).
  virtual IoResult Write(std::span<const char> data) = 0;
  virtual void SetDtr(bool raised) = 0;
  // Whether the system holds received bytes that no Read has taken yet. Any thread.
  virtual bool InputQueued() = 0;

  // Makes every wait, running or later, return Interrupted. Any thread.
  virtual void Interrupt() = 0;
  // Discards input and output not yet transferred, restores the line settings
  // the device had and releases it. Only once no thread uses the core.
  virtual void Close() = 0;
};

std::unique_ptr<AfComPortCore> CreateAfComPortCore();
