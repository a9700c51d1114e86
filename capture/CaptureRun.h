// The fixed values of a capture run on the serial line.
#pragma once

#include <chrono>
#include <string_view>

// Tells the instrument to start sending: ESC STX CR.
inline constexpr std::string_view kStartSequence{"\x1b\x02\r", 3};
// Tells the instrument to stop: ESC ETX CR.
inline constexpr std::string_view kStopSequence{"\x1b\x03\r", 3};
// Silence on the line that ends the capture.
inline constexpr unsigned kIdleTimeoutMs = 3000;
// Time the stop sequence has to leave the port before it is closed.
inline constexpr std::chrono::milliseconds kPauseBeforeClose{200};
