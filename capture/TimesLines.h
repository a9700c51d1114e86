// The lines of the times file: received bytes cut at the program's line
// breaks (CR LF, a lone LF, a lone CR, also when the LF of a CR LF comes in
// the next arrival), each written as the local time its first byte was read,
// a TAB, its bytes without the break, and CR LF.
#pragma once

#include <chrono>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "system/SharedBytes.h"

// "2026-12-31T18:04:05.123+01:00": ISO 8601, local time, milliseconds and the
// zone's offset.
std::string TimeText(std::chrono::system_clock::time_point time);

class TimesLines {
 public:
  // Adds to `out` the lines these bytes end. `reads` tells when each part of
  // them was read, by offset over all of `pieces`; bytes before the first
  // read time given take `otherwise`.
  void Take(std::span<const SharedBytes> pieces, std::span<const ReadTime> reads,
            std::chrono::system_clock::time_point otherwise, std::string& out);
  // Adds to `out` the line begun and not ended, as a line of its own.
  void EndLine(std::string& out);

 private:
  void Stamp(std::chrono::system_clock::time_point time, std::string& out);

  std::vector<SharedBytes> line_;  // the bytes of the line begun, shares not copies
  bool begun_ = false;
  std::chrono::system_clock::time_point begunAt_;
  bool afterCr_ = false;  // an LF next is the end of a CR LF
  // The text of the last second stamped: one conversion per second.
  std::time_t second_ = -1;
  std::string date_;  // "2026-12-31T18:04:05"
  std::string zone_;  // "+01:00"
};
