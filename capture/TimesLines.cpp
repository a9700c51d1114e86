/*
 * Received bytes in arbitrary pieces become finished lines, each led by the time of its first
 * byte. Take finds the breaks and gathers a line's parts, and EndLine writes them out behind the
 * text Stamp makes of the time. A line not yet ended and a CR just seen are kept between calls, so
 * pieces must come in the order received.
 */
#include "capture/TimesLines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "system/LocalTime.h"

namespace {

using Clock = std::chrono::system_clock;

struct Split {
  std::time_t second;
  int millisecond;
};

// Rounds down before 1970 too, which keeps the millisecond within 0 to 999: 1234 ms gives second 1
// and 234, -1 ms gives second -1 and 999.
Split SplitTime(Clock::time_point time) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
  const long long second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  return {static_cast<std::time_t>(second), static_cast<int>(ms - second * 1000)};
}

void DateAndZone(std::time_t second, std::string& date, std::string& zone) {
  const local_time::Parts at = local_time::At(second);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month, at.day, at.hour, at.minute,
                at.second);
  date = text;
  // The sign is written apart, so the digits come from the absolute value: -210 gives "-03:30".
  const int offset = std::abs(at.offsetMinutes);
  std::snprintf(text, sizeof text, "%c%02d:%02d", at.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  zone = text;
}

void AppendMillisecond(int millisecond, std::string& out) {
  out += '.';
  out += static_cast<char>('0' + millisecond / 100);
  out += static_cast<char>('0' + millisecond / 10 % 10);
  out += static_cast<char>('0' + millisecond % 10);
}

}  // namespace

std::string TimeText(Clock::time_point time) {
  const Split split = SplitTime(time);
  std::string date, zone;
  DateAndZone(split.second, date, zone);
  AppendMillisecond(split.millisecond, date);
  return date + zone;
}

void TimesLines::Stamp(Clock::time_point time, std::string& out) {
  const Split split = SplitTime(time);
  if (split.second != second_) {
    DateAndZone(split.second, date_, zone_);
    second_ = split.second;
  }
  // The milliseconds go to `out`, not to date_, which the next stamp in the same second uses
  // again.
  out += date_;
  AppendMillisecond(split.millisecond, out);
  out += zone_;
}

void TimesLines::EndLine(std::string& out) {
  // A blank line has begun but has no parts, so it still gets its time and TAB.
  if (!begun_) return;
  Stamp(begunAt_, out);
  out += '\t';
  for (const SharedBytes& part : line_) out += part.bytes;
  out += "\r\n";
  line_.clear();
  begun_ = false;
}

void TimesLines::Take(std::span<const SharedBytes> pieces, std::span<const ReadTime> reads, Clock::time_point otherwise,
                      std::string& out) {
  std::size_t offset = 0;  // of the piece's first byte, over all pieces
  std::size_t read = 0;    // reads[read] is the last read at or before the byte looked at
  // Only moves forward: it must be asked with rising offsets, and `reads` must be sorted. With
  // reads at 0 and 10, byte 12 takes the second.
  const auto timeAt = [&](std::size_t at) {
    while (read + 1 < reads.size() && reads[read + 1].offset <= at) ++read;
    return reads.empty() || reads[read].offset > at ? otherwise : reads[read].time;
  };
  for (const SharedBytes& piece : pieces) {
    const std::string_view bytes = piece.bytes;
    std::size_t i = 0;
    while (i < bytes.size()) {
      // Cleared whatever the byte is, so only an LF directly after the CR is dropped, even when a
      // new call brings it.
      if (std::exchange(afterCr_, false) && bytes[i] == '\n') {
        ++i;
        continue;
      }
      if (!begun_) {
        begun_ = true;
        begunAt_ = timeAt(offset + i);
      }
      const auto end = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                                    [](char c) { return c == '\r' || c == '\n'; });
      const auto stop = static_cast<std::size_t>(end - bytes.begin());
      if (stop > i) {
        SharedBytes part{bytes.substr(i, stop - i), piece.owner};
        if (line_.empty() || !line_.back().Extend(part)) line_.push_back(std::move(part));
      }
      // No break in the rest of this piece: the line stays open for the next one.
      if (stop == bytes.size()) break;
      afterCr_ = bytes[stop] == '\r';
      EndLine(out);
      i = stop + 1;
    }
    offset += bytes.size();
  }
}
