// The termios form of the six line settings.
#pragma once

#include <termios.h>

#include "serial/AfPortSettings.h"

// The speed in bit/s when termios has no constant for it (set through
// AfSetCustomSpeed), else 0.
unsigned AfCustomSpeed(TAfBaudrate rate);

// Turns `line`, a copy of the device's settings, into an 8-bit transparent
// raw line with the settings. A custom speed is left to AfSetCustomSpeed.
// False when termios cannot express the settings.
bool AfMakeRawLine(const PortSettings& settings, termios& line);
