// The times file's lines: cut at the line-break rule wherever the arrivals
// cut the bytes, each stamped with the read of its first byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "SharedText.h"
#include "capture/TimesLines.h"

namespace {

using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

// The 123 ms make the fraction visible and leave 877 ms to the next full second.
const Clock::time_point t0 = Clock::from_time_t(1798736645) + 123ms;  // 2026-12-31T17:04:05.123Z

// Each expected line ends in CR LF, whichever break the input had. TimeText supplies the stamp, so
// these cases hold in whatever zone the tests run.
std::string Line(Clock::time_point at, const std::string& bytes) { return TimeText(at) + "\t" + bytes + "\r\n"; }

// One arrival: its bytes in pieces, and its reads as (offset, ms after t0).
struct Arrival {
  std::vector<std::string> pieces;
  // Offsets count through all pieces of the arrival, not within one: after "ab\r\ncd" and
  // "ef\r\ngh\r\n", offset 10 is the g in the second piece.
  std::vector<std::pair<std::size_t, int>> reads;
};

// One TimesLines takes all the arrivals, so a line begun in one, or a CR at its end, still counts
// in the next.
std::string Lines(const std::vector<Arrival>& arrivals, bool endRun) {
  TimesLines lines;
  std::string out;
  for (const Arrival& arrival : arrivals) {
    std::vector<SharedBytes> pieces;
    for (const std::string& piece : arrival.pieces) pieces.push_back(SharedCopy(piece));
    std::vector<ReadTime> reads;
    for (const auto& [offset, ms] : arrival.reads) reads.push_back({offset, t0 + std::chrono::milliseconds(ms)});
    // The arrival's own time lies an hour before the reads, so a line that wrongly fell back to it
    // would show at once.
    lines.Take(pieces, reads, t0 - 1h, out);
    if (endRun) lines.EndLine(out);
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<Arrival> arrivals;
  std::string expected;
};

// A CR ends its line at once, without waiting for a possible LF. After "a\r", an LF that opens the
// next arrival belongs to that break and adds no empty line, so "\nb\r\n" gives only b, stamped 40
// ms. In "\r\n\n\r\r\n" the breaks are CR LF, LF, CR and CR LF: four empty lines.
TEST(TimesLines, FollowTheLineBreakRuleAcrossArrivals) {
  const std::vector<Case> cases = {
      {"every kind of break",
       {{{"a\r\nb\nc\rd\r\n"}, {{0, 0}}}},
       Line(t0, "a") + Line(t0, "b") + Line(t0, "c") + Line(t0, "d")},
      {"empty lines", {{{"\r\n\n\r\r\n"}, {{0, 0}}}}, Line(t0, "") + Line(t0, "") + Line(t0, "") + Line(t0, "")},
      {"LF CR is two breaks", {{{"a\n\rb\r\n"}, {{0, 0}}}}, Line(t0, "a") + Line(t0, "") + Line(t0, "b")},
      {"a CR whose LF comes in the next arrival",
       {{{"a\r"}, {{0, 0}}}, {{"\nb\r\n"}, {{0, 40}}}},
       Line(t0, "a") + Line(t0 + 40ms, "b")},
      {"a lone CR at the end of an arrival",
       {{{"a\r"}, {{0, 0}}}, {{"b\r\n"}, {{0, 40}}}},
       Line(t0, "a") + Line(t0 + 40ms, "b")},
      {"a line across arrivals takes its first byte's time",
       {{{"12"}, {{0, 0}}}, {{"34\r\n56"}, {{0, 20}}}, {{"\r\n"}, {{0, 60}}}},
       Line(t0, "1234") + Line(t0 + 20ms, "56")},
      {"reads within one arrival, across its pieces",
       {{{"ab\r\ncd", "ef\r\ngh\r\n"}, {{0, 0}, {4, 20}, {10, 40}, {11, 60}}}},
       Line(t0, "ab") + Line(t0 + 20ms, "cdef") + Line(t0 + 40ms, "gh")},
      {"bytes kept as they are",
       {{{std::string("\0\xff\t\x1b", 4) + "\r\n"}, {{0, 0}}}},
       Line(t0, std::string("\0\xff\t\x1b", 4))},
      {"no read times: the arrival's", {{{"a\r\n"}, {}}}, Line(t0 - 1h, "a")},
      {"an unfinished line waits", {{{"a\r\nb"}, {{0, 0}}}}, Line(t0, "a")},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.arrivals, false), c.expected) << c.name;
}

TEST(TimesLines, TheLineInProgressEndsAsALineOfItsOwn) {
  // The b came without a break and still gets CR LF when the line is ended; the last case above
  // shows that it stays unwritten otherwise.
  EXPECT_EQ(Lines({{{"a\r\nb"}, {{0, 0}}}}, true), Line(t0, "a") + Line(t0, "b"));
  // The run's end after a CR: nothing waits.
  EXPECT_EQ(Lines({{{"a\r"}, {{0, 0}}}}, true), Line(t0, "a"));
}

// True when `text` has the shape of `pattern`, where 9 stands for any digit
// and + for either sign.
bool HasShape(const std::string& text, std::string_view pattern) {
  // Equal lengths come first, since the loop indexes the pattern by positions of the text.
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool fits = pattern[i] == '9'   ? c >= '0' && c <= '9'
                      : pattern[i] == '+' ? c == '+' || c == '-'
                                          : c == pattern[i];
    if (!fits) return false;
  }
  return true;
}

// The current time may carry a fraction finer than a millisecond, and the text must still show
// exactly three digits.
TEST(TimesLines, TimesAreLocalIso8601WithMillisecondsAndTheZone) {
  for (const auto at : {t0, t0 + 1ms, t0 + 877ms, Clock::now()})
    EXPECT_TRUE(HasShape(TimeText(at), "9999-99-99T99:99:99.999+99:99")) << TimeText(at);
  // Date and time down to the seconds take 19 characters, so the fraction starts at index 19. Here
  // 123 + 877 ms carry into the next second and leave .000.
  EXPECT_EQ(TimeText(t0 + 877ms).substr(19, 4), ".000");
  EXPECT_EQ(TimeText(t0 + 1ms).substr(19, 4), ".124");
}

#ifndef _WIN32
// A POSIX TZ value counts hours west of Greenwich as positive, so its sign is the reverse of the
// printed one: CET-1 gives +01:00 and 3:30 gives -03:30.
TEST(TimesLines, TheZoneOffsetIsTheLocalOnes) {
  const char* const was = std::getenv("TZ");
  // Copied before the first setenv, which may invalidate the pointer from getenv. Afterwards the
  // pointer serves only to tell an unset TZ from an empty one.
  const std::string saved = was ? was : "";
  for (const auto& [zone, text] :
       {std::pair{"UTC0", "2026-12-31T17:04:05.123+00:00"}, std::pair{"CET-1", "2026-12-31T18:04:05.123+01:00"},
        std::pair{"<-0330>3:30", "2026-12-31T13:34:05.123-03:30"}}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    EXPECT_EQ(TimeText(t0), text) << zone;
  }
  // The zone belongs to the whole process, so it is put back for the tests that follow. A failed
  // EXPECT does not leave the loop, so this is reached then too.
  if (was) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}
#endif

}  // namespace
