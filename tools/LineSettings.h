#pragma once

#include <string>

// The settings the program gave the device, read through the master end,
// for example "speed=9600 stop=1 flow=none raw=yes".
std::string describeLineSettings(int master);
