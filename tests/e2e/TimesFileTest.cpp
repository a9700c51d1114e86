// The times file beside the capture file (OMVI_TIMESTAMPS=1): when each line
// arrived, while the capture file stays the bytes received.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testbed/PseudoTerminal.h"
#include "tests/e2e/Harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The tests copy this and append OMVI_COM1, because the device's path differs from test to test.
// Only the quiet run after a kill uses it as it stands.
const Env kTimestamps = {{"OMVI_TIMESTAMPS", "1"}};

// One parsed line. A line that fails to parse keeps the default time and an empty text, so
// comparisons made on it later tend to fail as well.
struct TimesLine {
  bool note = false;  // a "# " line
  Clock::time_point time;
  std::string text;  // the bytes after the TAB, or the note after the time
};

// "2026-12-31T18:04:05.123+01:00" as a moment.
std::optional<Clock::time_point> ParseTime(const std::string& text) {
  int year, month, day, hour, minute, second, ms, zoneHours, zoneMinutes;
  char sign;
  // The length is checked apart from the scan: the widths in the format are only maxima, and
  // sscanf ignores whatever follows the last conversion. Together they hold the text to 29
  // characters with all ten values present.
  if (text.size() != 29 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &year, &month, &day, &hour, &minute, &second,
                  &ms, &sign, &zoneHours, &zoneMinutes) != 10 ||
      (sign != '+' && sign != '-'))
    return std::nullopt;
  const auto date = std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(year),
                                                                      std::chrono::month(static_cast<unsigned>(month)),
                                                                      std::chrono::day(static_cast<unsigned>(day))));
  // The offset is signed here and subtracted below, which gives UTC: 18:04:05.123+01:00 becomes
  // 17:04:05.123, while -01:00 would give 19:04:05.123. Times written under different offsets
  // therefore compare correctly.
  const auto zone = std::chrono::minutes((sign == '-' ? -1 : 1) * (zoneHours * 60 + zoneMinutes));
  return date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second) +
         std::chrono::milliseconds(ms) - zone;
}

// Every line of the file, each checked whole: a time, then a TAB or a note,
// and CR LF at its end.
std::vector<TimesLine> TimesLines(const std::string& text) {
  std::vector<TimesLine> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    // An unfinished tail is reported and left out of the result. An empty file gives no lines and
    // no failure.
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without its CR LF: " << testing::PrintToString(text.substr(from));
      break;
    }
    const std::string line = text.substr(from, end - from);
    TimesLine parsed;
    parsed.note = line.starts_with("# ");
    const std::size_t at = parsed.note ? 2 : 0;
    // A line shorter than this yields a shorter piece, which ParseTime refuses by its length. The
    // start is never past the end, since an offset of 2 is used only when the line begins with "#
    // ".
    const auto time = ParseTime(line.substr(at, 29));
    // A line that stops right after its time gets '\0', which matches neither separator and so is
    // refused.
    const char after = line.size() > at + 29 ? line[at + 29] : '\0';
    if (!time || after != (parsed.note ? ' ' : '\t')) {
      ADD_FAILURE() << "not a line of the times file: " << testing::PrintToString(line);
    } else {
      parsed.time = *time;
      // The separator check has proved that the line reaches at least this far, so substr cannot
      // throw; an empty text is accepted.
      parsed.text = line.substr(at + 30);
    }
    // A refused line is added too, so that the counts and indexes the tests use still match the
    // file.
    lines.push_back(parsed);
    from = end + 2;
  }
  return lines;
}

TEST(Timestamps, LinesSentAtKnownMomentsComeWithTheirTimesInOrder) {
  Sandbox sandbox;
  // The file keeps whole milliseconds, so a written time can lie just under a millisecond before
  // the moment it stands for.
  const auto before = Clock::now() - std::chrono::milliseconds(1);
  DevSim device(sandbox, {"--count", "5", "--interval", "400"});
  Env env = kTimestamps;
  env.emplace_back("OMVI_COM1", device.device());
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = env});
  ASSERT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  const auto after = Clock::now();
  EXPECT_EQ(program.stderrText(), "");

  const std::vector<TimesLine> lines = TimesLines(FileBytes(sandbox / "cap.txt.times"));
  // The opening note and the five lines of the device.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].note);
  EXPECT_EQ(lines[0].text, "COM1,9600,N,8,1,N " + device.device() + " cap.txt");
  std::string capture;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "line " << n);
    capture += lines[n].text + "\r\n";
    EXPECT_FALSE(lines[n].note);
    EXPECT_GE(lines[n].time, lines[n - 1].time);
    EXPECT_GE(lines[n].time, before);
    EXPECT_LE(lines[n].time, after);
    // The first data line follows the opening note, and that gap is not set by the device's
    // interval. Only the gaps between data lines are held to 400 ms, give or take 100.
    if (n > 1) {
      const auto spacing = lines[n].time - lines[n - 1].time;
      EXPECT_GE(spacing, std::chrono::milliseconds(300));
      EXPECT_LE(spacing, std::chrono::milliseconds(500));
    }
  }
  // Joined again with CR LF, the texts must give back the capture file, so no byte is lost or
  // added between the two.
  EXPECT_EQ(capture, FileBytes(sandbox / "cap.txt"));
}

// The test plays the device, so that it cuts the arrivals where it wants.
TEST(Timestamps, LinesAndTheirBreaksCutAcrossArrivalsAreOneLineEach) {
  Sandbox sandbox;
  PseudoTerminal line;
  Env env = kTimestamps;
  env.emplace_back("OMVI_COM1", line.SlavePath());
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = env});
  // Once the start sequence has come, the program has the port open, and what the test writes next
  // will be read.
  ASSERT_EQ(line.Read(startSequence.size(), 20s), startSequence) << program.stderrText();
  // The cuts fall inside a line ("ab", "c"), between the CR and LF of one break, after a lone CR
  // and after a lone LF; the last line has no break at all.
  const std::vector<std::string> arrivals = {"ab", "c\r", "\nde\r\n", "f\r", "g\n", "last"};
  std::vector<Clock::time_point> sentAt;
  for (const std::string& arrival : arrivals) {
    sentAt.push_back(Clock::now());
    line.Write(arrival);
    ASSERT_TRUE(line.WaitUntilTaken(10s));
    // Past the port's spacing of its reads: each one a read of its own.
    std::this_thread::sleep_for(150ms);
  }
  ASSERT_EQ(program.waitForExit(), exitedWithZero);
  const std::vector<TimesLine> lines = TimesLines(FileBytes(sandbox / "cap.txt.times"));
  ASSERT_EQ(lines.size(), 6u);
  // Each text goes with the index of the arrival that brought its first byte: "abc" starts in
  // arrival 0 though its break ends in arrival 2. The LF that opens arrival 2 completes the
  // earlier CR and makes no empty line.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"abc", 0}, {"de", 2}, {"f", 3}, {"g", 4}, {"last", 5}};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const TimesLine& got = lines[n + 1];
    EXPECT_EQ(got.text, expected[n].first);
    // Read after it was sent, and before the next arrival was.
    const std::size_t arrival = expected[n].second;
    EXPECT_GE(got.time, sentAt[arrival] - std::chrono::milliseconds(1)) << got.text;
    // "last" comes with the final arrival, so there is no later sending to bound its time.
    if (arrival + 1 < sentAt.size()) {
      EXPECT_LE(got.time, sentAt[arrival + 1]) << got.text;
    }
  }
  // Lone CR and LF stay as received here, and "last" gets no break, although the times file ends
  // all of these lines with CR LF.
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "abc\r\nde\r\nf\rg\nlast");
}

TEST(Timestamps, TheCaptureFileIsTheSameWithAndWithoutIt) {
  const std::string sent = "1.0 V\r\n2.0 V\n3.0 V\r4.0 V";
  std::string captures[2];
  for (const bool timestamps : {false, true}) {
    SCOPED_TRACE(timestamps ? "with OMVI_TIMESTAMPS=1" : "without");
    Sandbox sandbox;
    PutFileBytes(sandbox / "cap.txt", "old\n");
    DevSim device(sandbox, {"--file", instrumentScript(sandbox, sent), "--interval", "100"});
    Env env = timestamps ? kTimestamps : Env{};
    env.emplace_back("OMVI_COM1", device.device());
    Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = env});
    EXPECT_EQ(program.waitForExit(), exitedWithZero);
    device.waitForEnd();
    // The bool is the index: 0 holds the run without times, 1 the run with them.
    captures[timestamps] = FileBytes(sandbox / "cap.txt");
    const std::vector<std::string> files =
        timestamps ? std::vector<std::string>{"cap.BAK", "cap.txt", "cap.txt.times", "cap.txt.times.length"}
                   : std::vector<std::string>{"cap.BAK", "cap.txt"};
    // The whole listing is compared, so a times file left by the plain run would fail here.
    EXPECT_EQ(folderEntries(sandbox.work()), files);
  }
  // Only the old text's LF becomes CR LF; the mixed breaks that were received stay as sent.
  EXPECT_EQ(captures[0], "old\r\n" + sent);
  EXPECT_EQ(captures[1], captures[0]);
}

// A killed run leaves whole lines; the next one appends after them.
TEST(Timestamps, ARunKilledLeavesWholeLinesAndTheNextAppends) {
  Sandbox sandbox;
  {
    DevSim device(sandbox, {"--count", "40", "--interval", "30"});
    Env env = kTimestamps;
    env.emplace_back("OMVI_COM1", device.device());
    Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = env});
    // The file may not exist yet, which counts as empty. More than five line ends means the note
    // and at least five data lines are written before the kill.
    ASSERT_TRUE(waitUntil(
        [&] { return std::ranges::count(FileBytesIfAny(sandbox / "cap.txt.times").value_or(""), '\n') > 5; }, 20s));
    std::this_thread::sleep_for(200ms);
    program.kill();
    device.waitForEnd();
  }
  // Taken before the second run, which writes to the same file.
  const std::string killed = FileBytes(sandbox / "cap.txt.times");
  const std::vector<TimesLine> first = TimesLines(killed);
  ASSERT_GT(first.size(), 5u);

  Env env = kTimestamps;
  EXPECT_EQ(quietRun(sandbox, "cap.txt", {.env = env}).status, exitedWithZero);
  const std::vector<TimesLine> both = TimesLines(FileBytes(sandbox / "cap.txt.times"));
  ASSERT_GT(both.size(), 1u);
  EXPECT_TRUE(both.back().note) << "the second run's line comes last";
  // One opening note for each run.
  EXPECT_EQ(std::count_if(both.begin(), both.end(), [](const TimesLine& l) { return l.note; }), 2);
  // What the first run flushed is all there still, a whole line at a time.
  for (std::size_t n = 0; n + 1 < both.size(); ++n) EXPECT_EQ(both[n].text, first[n].text);
}

// The device goes away and comes back under its name: the times file tells
// both, between the lines before and after; a line the gap cuts ends there.
TEST(Timestamps, ADeviceThatGoesAwayAndComesBackIsToldBetweenItsLines) {
  Sandbox sandbox;
  const std::string link = (sandbox.root() / "adapter").string();
  // Held by pointer so that the test can destroy this terminal midway, which is how the device
  // goes away.
  auto first = std::make_unique<PseudoTerminal>();
  first->LinkAs(link);
  Env env = kTimestamps;
  env.emplace_back("OMVI_COM1", link);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = env});
  ASSERT_EQ(first->Read(startSequence.size(), 20s), startSequence) << program.stderrText();
  // 8 bytes with the break, then 3 without one: the 11 bytes the message on standard error must
  // name.
  first->Write("before\r\ncut");
  ASSERT_TRUE(first->WaitUntilTaken(10s));
  std::this_thread::sleep_for(100ms);
  first.reset();
  ASSERT_TRUE(program.waitForStderr("went away after 11 bytes", 10s)) << program.stderrText();
  std::this_thread::sleep_for(500ms);
  PseudoTerminal second;
  second.LinkAs(link);
  // The program sends the start sequence again on the returned device; waiting for it keeps
  // "after" from being written before the port is open.
  ASSERT_EQ(second.Read(startSequence.size(), 10s), startSequence) << program.stderrText();
  second.Write("after\r\n");
  ASSERT_EQ(program.waitForExit(), exitedWithZero);

  const std::vector<TimesLine> lines = TimesLines(FileBytes(sandbox / "cap.txt.times"));
  ASSERT_EQ(lines.size(), 6u);
  const std::vector<std::string> texts = {"before", "cut", "the device went away", "the device came back", "after"};
  for (std::size_t n = 0; n < texts.size(); ++n) {
    EXPECT_EQ(lines[n + 1].text, texts[n]);
    // Indexes 2 and 3 are the two notes about the device; the others are received text.
    EXPECT_EQ(lines[n + 1].note, n == 2 || n == 3);
    EXPECT_GE(lines[n + 1].time, lines[n].time);
  }
  // The notes stay out of the capture file, and the gap adds no break there: "cut" runs straight
  // into "after".
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "before\r\ncutafter\r\n");
}

// The program runs as an ordinary user, for whom only the capture file is
// writable: the times file goes to the state folder, as the recovery file
// does, and takes the capture file's permissions.
TEST(Timestamps, TheStateFolderTakesTheTimesFileWhereTheCaptureFilesFolderTakesNone) {
  Sandbox sandbox;
  sandbox.openToEveryone();
  fs::create_directory(sandbox / "data");
  PutFileBytes(sandbox / "data/cap.txt", "old\n");
  const fs::perms captureMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  fs::permissions(sandbox / "data/cap.txt", captureMode);
  const fs::path state = sandbox.root() / "state";
  fs::create_directory(state);
  fs::permissions(state, fs::perms::all);
  DevSim device(sandbox, {"--count", "3", "--interval", "100"});
  // The ordinary user must be able to open the device as well, not just the files.
  fs::permissions(device.device(), fs::perms::all);
  Env env = kTimestamps;
  env.emplace_back("OMVI_COM1", device.device());
  Program program(sandbox, {"COM1,9600,N,8,1,N", "data/cap.txt"}, {.env = env, .unprivileged = true});
  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();

  std::string escaped;
  // Escaping the slashes turns the whole path into one file name: /a/data/cap.txt becomes
  // %2Fa%2Fdata%2Fcap.txt, with .times added below.
  for (const char c : (sandbox / "data/cap.txt").string()) escaped += c == '/' ? "%2F" : std::string(1, c);
  const fs::path times = state / "omvi_32" / (escaped + ".times");
  EXPECT_NE(program.stderrText().find("The times file of data/cap.txt goes to " + times.string() +
                                      ": the folder of the capture file takes no new file\n"),
            std::string::npos)
      << program.stderrText();
  // Nothing new may appear beside the capture file, neither a times file nor a backup.
  EXPECT_EQ(folderEntries(sandbox / "data"), (std::vector<std::string>{"cap.txt"}));
  const std::vector<TimesLine> lines = TimesLines(FileBytes(times));
  ASSERT_EQ(lines.size(), 4u);
  // The first 5 bytes are the old text, "old" with its break now CR LF; the times file tells only
  // of what arrived after it.
  EXPECT_EQ(lines[1].text + "\r\n" + lines[2].text + "\r\n" + lines[3].text + "\r\n",
            FileBytes(sandbox / "data/cap.txt").substr(5));
  // The group bits go where the ordinary user cannot give it the capture file's group.
  EXPECT_EQ(fs::status(times).permissions() & ~fs::perms::group_all, captureMode & ~fs::perms::group_all);
}

}  // namespace
}  // namespace e2e
