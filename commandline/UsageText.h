#pragma once

#include <string>

// The text shown when an argument is missing: seven lines joined by CR LF,
// no break after the last.
std::string UsageText();
