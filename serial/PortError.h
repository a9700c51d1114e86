// The errors of opening a serial port, the same on every operating system,
// and the component's message for each.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

enum class PortError {
  None,
  NoSuchPort,  // no device of that number
  CannotOpen,  // the device exists but cannot be had, e.g. another program holds it
  Timeouts,
  Buffers,
  EventMask,
  Parameters,  // the line settings were refused
  Threads,
};

// What an open came to: the error, and the system's side of it for a person.
struct PortOpenResult {
  PortOpenResult(PortError error = PortError::None, std::string detail = {})
      : error(error), detail(std::move(detail)) {}

  PortError error;
  // One line naming the device, the system's reason and, where it is known,
  // what would help: "cannot open /dev/ttyUSB0: Permission denied; ...".
  // Empty when the system said nothing more than the error.
  std::string detail;
};

// The message raised for the error on port COM<comNumber>.
std::string PortErrorText(PortError error, std::uint16_t comNumber);
