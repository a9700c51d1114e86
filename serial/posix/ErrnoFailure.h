// The one place errno becomes a port's failure: the kind and the message
// from the error, and the help from the device and the devices present.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial/PortError.h"
#include "serial/posix/UucpLock.h"
#include "system/Failure.h"

// What is known of a device that could not be had.
struct DeviceTrouble {
  PortError stage = PortError::CannotOpen;  // the step that failed
  int systemError = 0;                      // its errno; 0 when the system gave none
  std::uint16_t comNumber = 0;
  std::string path;      // the device tried
  std::string variable;  // OMVI_COM<n>
  bool named = false;    // the variable named the device
  // The device's owner, group and permission bits, and whether this process
  // is in its group.
  std::string owner;
  std::string group;
  unsigned mode = 0;
  bool inGroup = false;
  // The serial devices present: the stable names under /dev/serial/by-id
  // first, then /dev/ttyUSB* and /dev/ttyACM*.
  std::vector<std::string> devices;
};

Failure PortFailure(const DeviceTrouble& trouble);

// Looks at the device and, where it is missing, at the devices present.
DeviceTrouble ExamineDevice(PortError stage, int systemError, std::uint16_t comNumber, const std::string& path,
                            const std::string& variable, bool named);

// Another process's lock on the device refused it; `device` as the help
// names it.
Failure LockedPortFailure(const LockHolder& holder, std::uint16_t comNumber, const std::string& device);
