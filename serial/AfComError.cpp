/*
 * Maps each error of opening and setting up a port to its message; an empty text means there is no
 * error to show.
 */
#include "serial/AfComError.h"

std::string AfComErrorText(AfComError error, std::uint16_t comNumber) {
  const std::string port = "COM" + std::to_string(comNumber);
  switch (error) {
    case AfComError::None: return {};
    case AfComError::NoSuchPort: return "Invalid port number (" + port + ")";
    case AfComError::CannotOpen: return "Can't open device " + port;
    case AfComError::Timeouts: return "Error setting timeouts";
    case AfComError::Buffers: return "Error initializing buffers";
    case AfComError::EventMask: return " Error setting EventMask";
    case AfComError::Parameters: return "Error setting parameters from DCB";
    case AfComError::Threads: return "Error creating threads";
  }
  // Reached only by a value outside the enumeration, since every listed case returns.
  return {};
}
