// The termios form of the six line settings.
#pragma once

#include <termios.h>

#include "serial/PortSettings.h"

// The speed in bit/s when termios has no constant for it (set through
// SetCustomSpeed), else 0.
unsigned CustomSpeed(TAfBaudrate rate);

// Turns `line`, a copy of the device's settings, into an 8-bit transparent
// raw line with the settings. A custom speed is left to SetCustomSpeed.
// False when termios cannot express the settings.
bool MakeRawLine(const PortSettings& settings, termios& line);
