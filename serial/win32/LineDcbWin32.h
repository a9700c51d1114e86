// The DCB form of the six line settings.
#pragma once

#include <windows.h>

#include <cstdint>

#include "serial/PortSettings.h"

// Turns `dcb`, a copy of the port's settings, into an 8-bit transparent line
// with the settings; inBufSize is the driver's receive queue, from which the
// flow-control limits follow. False when a DCB cannot express the settings.
bool MakeLineDcb(const PortSettings& settings, std::uint32_t inBufSize, DCB& dcb);
