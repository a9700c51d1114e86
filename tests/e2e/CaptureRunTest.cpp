// Whole capture runs against the simulated instrument: the sequences on the
// wire, the idle end, and the ports that cannot be had.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(CaptureRun, TypicalRunAppendsArrivalsToTheOldText) {
  Sandbox sandbox;
  // The old text mixes an LF, a lone CR, a CR LF, an LF followed by a CR, and a last line with no
  // break at all.
  const std::string old = "first\nsecond\rthird\r\n\n\rlast";
  PutFileBytes(sandbox / "cap.txt", old);
  const std::string sent = "0001  23.456 V\r\n0002  23.461 V\r\n0003  23.449 V\r\n";

  const auto outcome = runCapture(sandbox, {"--file", instrumentScript(sandbox, sent), "--interval", "300"}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(outcome.stderrText, "");
  EXPECT_EQ(outcome.wire, startSequence + stopSequence);
  // Each old break becomes CR LF, and LF CR counts as two breaks, hence the two empty lines before
  // "last". That line has no break and gets none, so the first reading joins it as "last0001
  // 23.456 V".
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "first\r\nsecond\r\nthird\r\n\r\n\r\nlast" + sent);
  // The backup keeps the old bytes as they were before the breaks were converted.
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), old);
}

struct LineEnding {
  const char* name;
  std::string sent;
};

// GoogleTest finds this overload through the argument's namespace and shows the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const LineEnding& ending, std::ostream* out) { *out << ending.name; }

// Unlike the old text, received bytes must keep their breaks. The cases start without a capture
// file, so afterwards it holds the received bytes alone and there is no backup.
class ReceivedLineBreaks : public testing::TestWithParam<LineEnding> {};

TEST_P(ReceivedLineBreaks, ReachTheFileUnchanged) {
  Sandbox sandbox;

  const auto outcome =
      runCapture(sandbox, {"--file", instrumentScript(sandbox, GetParam().sent), "--interval", "100"}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), GetParam().sent);
  EXPECT_FALSE(fs::exists(sandbox / "cap.BAK"));
}

// The empty first argument leaves out the instantiation prefix, and the lambda supplies the
// suffix, as in ReceivedLineBreaks.ReachTheFileUnchanged/LoneLf. Mixed stops without a break, so a
// partial last line has to be kept too.
INSTANTIATE_TEST_SUITE_P(, ReceivedLineBreaks,
                         testing::Values(LineEnding{"LoneLf", "1.0 V\n2.0 V\n3.0 V\n"},
                                         LineEnding{"LoneCr", "1.0 V\r2.0 V\r3.0 V\r"},
                                         LineEnding{"Mixed", "1.0 V\n\r2.0 V\r\r\n3.0 V"}),
                         [](const testing::TestParamInfo<LineEnding>& info) { return std::string(info.param.name); });

TEST(CaptureRun, ArrivalsEveryTwoSecondsKeepTheCaptureGoing) {
  Sandbox sandbox;
  const std::string sent = "1.0 V\r\n2.0 V\r\n3.0 V\r\n";

  // An idle limit shorter than the 2000 ms gap would end the run early and leave later readings
  // out of the file.
  const auto outcome =
      runCapture(sandbox, {"--file", instrumentScript(sandbox, sent), "--interval", "2000"}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(outcome.wire, startSequence + stopSequence);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), sent);
}

// The run succeeds, and says that nothing came, naming the port.
TEST(CaptureRun, SilentDeviceGetsBothSequencesAndAnEmptyFile) {
  Sandbox sandbox;

  const auto outcome = runCapture(sandbox, {"--count", "0"}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_TRUE(outcome.stderrText.starts_with("Nothing arrived on COM1")) << outcome.stderrText;
  EXPECT_EQ(outcome.wire, startSequence + stopSequence);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "");
  EXPECT_FALSE(fs::exists(sandbox / "cap.BAK"));
}

// Nobody presses OK: the idle end closes the box and the program with it.
TEST(CaptureRun, MissingPortIsReportedAndTheRunEndsByItself) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");

  // COM7 leads to a path that is never created. With boxTimeoutMs empty no timer is set for the
  // box, so the default 200 ms cannot be what ends this run.
  Program program(sandbox, {"COM7,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM7", (sandbox.root() / "no-such-device").string()}}, .boxTimeoutMs = std::nullopt});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  // The line after it, on the device and what to do, is PortMessage's.
  EXPECT_EQ(firstLine(program.stderrText()), "Invalid port number (COM7)");
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
}

TEST(CaptureRun, PortHeldByAnotherRunIsRefused) {
  Sandbox sandbox;
  // Lines keep the first run going well past the second one's attempt.
  DevSim device(sandbox, {"--count", "3", "--interval", "1000"});
  const Env port = {{"OMVI_COM1", device.device()}};
  Program holder(sandbox, {"COM1,9600,N,8,1,N", "first.txt"}, {.env = port});
  // The start sequence shows that the first run has the port. Starting the second one earlier
  // would leave open which of them gets it.
  ASSERT_TRUE(waitUntil([&] { return device.received() == startSequence; }, 20s));

  Program second(sandbox, {"COM1,9600,N,8,1,N", "second.txt"}, {.env = port, .boxTimeoutMs = std::nullopt});

  EXPECT_EQ(second.waitForExit(), exitedWithZero);
  EXPECT_EQ(firstLine(second.stderrText()), "Can't open device COM1.");
  // The refused run still creates its capture file, with nothing in it.
  EXPECT_EQ(FileBytes(sandbox / "second.txt"), "");
  EXPECT_EQ(holder.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(holder.stderrText(), "");
  // One start and one stop mean that the second run put nothing on the wire.
  EXPECT_EQ(device.received(), startSequence + stopSequence);
}

// Waited for under its name, the device does not come back: the run ends,
// keeps what arrived, and says the device went. A name of the test's own, as a
// pseudo-terminal's number goes to the next one made.
TEST(CaptureRun, DeviceThatVanishesLeavesWhatArrived) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\r\n");
  const std::string link = (sandbox.root() / "adapter").string();
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "1.0 V\r\n2.0 V\r\n3.0 V\r\n4.0 V\r\n"), "--interval",
                          "500", "--vanish-after", "2", "--link", link});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", link}}});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), "The device of COM1 (" + link +
                                      ") went away after 14 bytes; waiting 3.0 s for it to come back\n"
                                      "The device of COM1 (" +
                                      link + ") went away during the run; what arrived before is kept\n");
  EXPECT_EQ(device.received(), startSequence);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n1.0 V\r\n2.0 V\r\n");
}

struct StopAnswer {
  const char* name;
  std::vector<std::string> devsimOptions;
  std::size_t bytes;  // in the answer, all sent before the port closed
};

// What omvi_devsim answers: digits, one a millisecond.
std::string answerDigits(std::size_t bytes) {
  std::string digits;
  for (std::size_t i = 0; i < bytes; ++i) digits += static_cast<char>('0' + i % 10);
  return digits;
}

void PrintTo(const StopAnswer& answer, std::ostream* out) { *out << answer.name; }

class AnswerToTheStopSequence : public testing::TestWithParam<StopAnswer> {};

struct CloseRecord {
  long closedMs = -1;    // after the stop sequence
  long lastSentMs = -1;  // the answer's last byte, after the stop sequence
};

CloseRecord readCloseRecord(const fs::path& path) {
  CloseRecord record;
  if (fs::exists(path))
    std::sscanf(FileBytes(path).c_str(), "closed=%ld last-sent=%ld", &record.closedMs, &record.lastSentMs);
  return record;
}

// Whether it ends before the pause is over, or comes later at its own pace,
// the answer reaches the file whole: the port closes once the line has been
// quiet for 100 ms.
TEST_P(AnswerToTheStopSequence, ReachesTheFileToItsEnd) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("devsim.sent");
  const fs::path closed = sandbox.newLogPath("devsim.closed");
  std::vector<std::string> options = {"--count", "2",           "--interval", "100",
                                      "--sent",  sent.string(), "--closed",   closed.string()};
  options.insert(options.end(), GetParam().devsimOptions.begin(), GetParam().devsimOptions.end());

  const auto outcome = runCapture(sandbox, options, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(outcome.stderrText, "");
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n" + FileBytes(sent));
  EXPECT_TRUE(FileBytes(sent).ends_with(answerDigits(GetParam().bytes))) << "the port closed before the answer's end";
  const CloseRecord record = readCloseRecord(closed);
  // The two clocks are read in whole milliseconds.
  EXPECT_GE(record.closedMs - record.lastSentMs, 99) << FileBytes(closed);
}

INSTANTIATE_TEST_SUITE_P(
    , AnswerToTheStopSequence,
    testing::Values(StopAnswer{"OneByteAMillisecondPastThePause", {"--answer", "400"}, 400},
                    StopAnswer{"AByteAtThePausesEdge", {"--answer", "1", "--answer-delay", "199"}, 1},
                    StopAnswer{"AByteAfterThePause", {"--answer", "1", "--answer-delay", "250"}, 1},
                    StopAnswer{"AnAnswerThatPausesOnce", {"--answer", "150", "--answer-delay", "150"}, 150}),
    [](const testing::TestParamInfo<StopAnswer>& info) { return std::string(info.param.name); });

// An instrument that answers for ten seconds: the run closes the port 2 s
// after the pause all the same, having taken what came until then.
TEST(CaptureRun, AnAnswerThatNeverEndsCannotHoldTheRun) {
  Sandbox sandbox;
  const fs::path sent = sandbox.newLogPath("devsim.sent");
  const fs::path closed = sandbox.newLogPath("devsim.closed");

  const auto outcome = runCapture(
      sandbox, {"--count", "1", "--sent", sent.string(), "--closed", closed.string(), "--answer", "10000"}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  const CloseRecord record = readCloseRecord(closed);
  EXPECT_GT(record.closedMs, 0) << "no close seen";
  EXPECT_LT(record.closedMs, 5000) << "the port closes 2 s after the pause, not when the instrument stops";
  const std::string text = FileBytes(sandbox / "cap.txt");
  EXPECT_TRUE(FileBytes(sent).starts_with(text));
  EXPECT_GT(text.size(), 1000u) << "it listened for less than a second past the pause";
}

}  // namespace
}  // namespace e2e
