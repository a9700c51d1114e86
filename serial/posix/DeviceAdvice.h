// The line that follows a port's message on standard error: the device, what
// the system said, and what would help.
#pragma once

#include <string>
#include <vector>

#include "serial/PortError.h"

// What is known of a device that could not be had.
struct DeviceTrouble {
  PortError error = PortError::None;
  std::string path;      // the device tried
  std::string variable;  // OMVI_COM<n>
  bool named = false;    // the variable named the device
  int systemError = 0;   // errno of the failing step; 0 when the system gave none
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

std::string DeviceAdvice(const DeviceTrouble& trouble);

// Looks at the device and at the devices present, for DeviceAdvice.
DeviceTrouble ExamineDevice(PortError error, const std::string& path, const std::string& variable, bool named,
                            int systemError);
