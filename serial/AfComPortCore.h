// The operating-system side of one serial port, private to serial/. Each
// operating system implements it in one file (posix/, win32/); the threads,
// queues and events above it are the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "serial/AfComError.h"
#include "serial/AfPortSettings.h"

enum class AfIoResult {
  Done,
  Interrupted,  // Interrupt() was called
  Gone,         // the device went away or failed; it will not work again
};

struct AfIo {
  AfIoResult result;
  std::size_t bytes;
};

class AfComPortCore {
 public:
  virtual ~AfComPortCore() = default;

  // Opens COM<settings.ComNumber> for this program alone and sets the line up.
  // On failure the device is released again and the error names the stage.
  virtual AfComError Open(const PortSettings& settings, std::uint32_t inBufSize,
                          std::uint32_t outBufSize) = 0;

  // Waits until input is there, then reads up to buffer.size() bytes.
  virtual AfIo Read(std::span<char> buffer) = 0;
  // Writes a part of data, at least one byte, waiting while the line takes none.
  virtual AfIo Write(std::span<const char> data) = 0;
  // Waits until the device raises DSR; a device without modem lines counts as
  // raising it. Returns Done or Interrupted.
  virtual AfIoResult WaitForDsr() = 0;
  virtual void SetDtr(bool raised) = 0;

  // Makes every wait, running or later, return Interrupted. Any thread.
  virtual void Interrupt() = 0;
  // Discards input and output not yet transferred, restores the line settings
  // the device had and releases it. Only once no thread uses the core.
  virtual void Close() = 0;
};

std::unique_ptr<AfComPortCore> CreateAfComPortCore();
