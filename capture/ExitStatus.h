// The exit status of a run without a display, which is all cron or a service
// manager learns of it. With a display the program ends with 0.
#pragma once

#include <algorithm>

namespace exit_status {

inline constexpr int kWritten = 0;
inline constexpr int kNotWritten = 1;  // the write failed, or the capture file was refused or not loaded
inline constexpr int kUsage = 2;       // a missing argument, or a settings argument rejected
inline constexpr int kPortNotOpened = 3;
inline constexpr int kDeviceGone = 4;  // and did not come back; what arrived before is kept
inline constexpr int kNothingArrived = 5;

// Where several apply, the lowest non-zero one: a failed write says most.
constexpr int Worst(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

}  // namespace exit_status
