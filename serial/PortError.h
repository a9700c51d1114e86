// The errors of opening a serial port, the same on every operating system,
// and the component's message for each.
#pragma once

#include <cstdint>
#include <string>

#include "system/Failure.h"

enum class PortError {
  NoSuchPort,  // no device of that number
  CannotOpen,  // the device exists but cannot be had, e.g. another program holds it
  Timeouts,
  Buffers,
  EventMask,
  Parameters,  // the line settings were refused
  Threads,
};

// The message raised for the error on port COM<comNumber>.
std::string PortErrorText(PortError error, std::uint16_t comNumber);

// The failure of port COM<comNumber> with its kind and message; the backend
// adds the help.
Failure PortFailed(PortError error, std::uint16_t comNumber);
