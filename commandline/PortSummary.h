#pragma once

#include <string>

#include "serial/PortSettings.h"

// One line naming the six settings, e.g. "COM1 9600, None, 8, 1, None".
std::string PortSummaryText(const PortSettings& port);
