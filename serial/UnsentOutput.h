// What closing the port left unsent, and what held it back, so that a run can
// say why its last words never reached the device.
#pragma once

#include <cstddef>

enum class HeldBy {
  Nothing,
  DeviceGone,
  DsrLow,    // the DTR/DSR handshake waited for DSR
  Xoff,      // the device sent XOFF and no XON after it
  CtsLow,    // the RTS/CTS handshake waited for CTS
  SlowLine,  // no handshake held it: the line was still sending
};

struct UnsentOutput {
  std::size_t bytes = 0;
  HeldBy cause = HeldBy::Nothing;
};
