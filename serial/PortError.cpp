/*
 * Turns an error of opening a port into its message, and wraps that message with a kind in a
 * Failure whose remaining details the caller can fill in.
 */
#include "serial/PortError.h"

std::string PortErrorText(PortError error, std::uint16_t comNumber) {
  const std::string port = "COM" + std::to_string(comNumber);
  switch (error) {
    case PortError::NoSuchPort: return "Invalid port number (" + port + ")";
    case PortError::CannotOpen: return "Can't open device " + port;
    case PortError::Timeouts: return "Error setting timeouts";
    case PortError::Buffers: return "Error initializing buffers";
    case PortError::EventMask: return " Error setting EventMask";
    case PortError::Parameters: return "Error setting parameters from DCB";
    case PortError::Threads: return "Error creating threads";
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

Failure PortFailed(PortError error, std::uint16_t comNumber) {
  // Errors other than the first two, Threads included, share the kind PortSetUp.
  const FailureKind kind = error == PortError::NoSuchPort   ? FailureKind::PortMissing
                           : error == PortError::CannotOpen ? FailureKind::PortRefused
                                                            : FailureKind::PortSetUp;
  return {kind, PortErrorText(error, comNumber), {}, {}, {}};
}
