// However a run ends, what arrived reaches the capture file: termination
// signals, a process stopped for longer than the idle timeout, a standard
// error that nobody reads. Linux only, as the whole of e2e/.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string readIfThere(const fs::path& path) { return fs::exists(path) ? FileBytes(path) : std::string(); }

std::size_t lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

struct Signal {
  const char* name;
  int number;
};

void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }

class SignalMidCapture : public testing::TestWithParam<Signal> {};

TEST_P(SignalMidCapture, EndsTheRunLikeStop) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("devsim.sent");
  DevSim device(sandbox, {"--count", "100", "--interval", "1000", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", device.device()}}});
  ASSERT_TRUE(waitUntil([&] { return lineCount(readIfThere(sent)) >= 2; }, 20s));
  // Halfway to the next line, so that what was sent has reached the program.
  std::this_thread::sleep_for(300ms);
  const std::string sentBefore = FileBytes(sent);

  program.signal(GetParam().number);

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), "");
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  const std::string text = FileBytes(sandbox / "cap.txt");
  ASSERT_TRUE(text.starts_with("old\r\n" + sentBefore)) << text;
  EXPECT_TRUE(FileBytes(sent).starts_with(text.substr(5))) << text;
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
}

INSTANTIATE_TEST_SUITE_P(, SignalMidCapture,
                         testing::Values(Signal{"TERM", SIGTERM}, Signal{"HUP", SIGHUP}, Signal{"INT", SIGINT},
                                         Signal{"QUIT", SIGQUIT}),
                         [](const testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

class SignalFromTheFirstInstant : public testing::TestWithParam<int> {};

// Sent at these moments after the start, through the platform probe, the
// toolkit's start, the load and the port's open. Blocked until the program
// unblocks it, a signal sent before main() starts comes at its first instant.
TEST_P(SignalFromTheFirstInstant, EndsTheRunLosingNothing) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("devsim.sent");
  // Sends for 5 s: a run that ends earlier was ended by the signal.
  DevSim device(sandbox, {"--count", "500", "--interval", "10", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .blockedSignals = {SIGTERM}});
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));

  program.signal(SIGTERM);

  EXPECT_EQ(program.waitForExit(), exitedWithZero) << program.stderrText();
  const std::string text = FileBytes(sandbox / "cap.txt");
  if (text == "old\n") {
    EXPECT_EQ(folderEntries(sandbox.work()), std::vector<std::string>{"cap.txt"}) << "ended before the load";
    return;
  }
  // Ended between the load and the port's open, the run has written the
  // capture file, and the instrument still waits for the start sequence.
  if (!device.received().empty()) device.waitForEnd();
  EXPECT_LT(lineCount(readIfThere(sent)), 500u);
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.BAK", "cap.txt"}));
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
  ASSERT_TRUE(text.starts_with("old\r\n")) << text;
  EXPECT_EQ(text.substr(5), readIfThere(sent)) << program.stderrText();
}

INSTANTIATE_TEST_SUITE_P(, SignalFromTheFirstInstant, testing::Values(0, 1, 2, 3, 5, 8, 12, 16, 20, 25, 30, 40, 50),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

struct EarlyStop {
  const char* name;
  std::vector<std::string> args;
  std::string shown;
};

void PrintTo(const EarlyStop& stop, std::ostream* out) { *out << stop.name; }

class SignalBeforeTheLoad : public testing::TestWithParam<EarlyStop> {};

// The box waits for a person and nothing else would end the program.
TEST_P(SignalBeforeTheLoad, EndsTheProgramTouchingNothing) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  Program program(sandbox, GetParam().args, {.env = {}, .boxTimeoutMs = std::nullopt});
  ASSERT_TRUE(program.waitForStderr(GetParam().shown));

  program.signal(SIGTERM);

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\n");
  EXPECT_EQ(folderEntries(sandbox.work()), std::vector<std::string>{"cap.txt"});
}

INSTANTIATE_TEST_SUITE_P(, SignalBeforeTheLoad,
                         testing::Values(EarlyStop{"UsageText", {}, "please start like this"},
                                         EarlyStop{"PortFieldThatDoesNotConvert",
                                                   {"COMx,9600,N,8,1,N", "cap.txt"},
                                                   "ist kein gültiger Integerwert"}),
                         [](const testing::TestParamInfo<EarlyStop>& info) { return std::string(info.param.name); });

// Started with SIGTERM ignored, as nohup and background jobs of scripts do:
// it stays ignored, and the run ends by its idle timeout.
TEST(RunEnd, ASignalIgnoredAtStartStaysIgnored) {
  Sandbox sandbox;
  DevSim device(sandbox, {"--count", "3", "--interval", "300"});
  struct sigaction previous {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &previous);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", device.device()}}});
  sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(waitUntil([&] { return device.received() == startSequence; }, 20s));

  program.signal(SIGTERM);

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(lineCount(FileBytes(sandbox / "cap.txt")), 3u);
}

// Stopped (Ctrl-Z, a debugger) while the instrument sends: on resume the idle
// timer is overdue, and the input the kernel kept must still be taken.
TEST(RunEnd, StoppedLongerThanTheIdleTimeoutLosesNothing) {
  Sandbox sandbox;
  const fs::path sent = sandbox.newLogPath("devsim.sent");
  DevSim device(sandbox, {"--count", "40", "--interval", "100", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", device.device()}}});
  ASSERT_TRUE(waitUntil([&] { return lineCount(readIfThere(sent)) >= 5; }, 20s));

  program.signal(SIGSTOP);
  std::this_thread::sleep_for(4s);
  program.signal(SIGCONT);

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(lineCount(FileBytes(sent)), 40u);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), FileBytes(sent));
}

struct Unread {
  const char* name;
  StandardError stderrTo;
};

void PrintTo(const Unread& unread, std::ostream* out) { *out << unread.name; }

class UnreadStandardError : public testing::TestWithParam<Unread> {};

// The missing port's message goes to standard error; the run goes on to its end.
TEST_P(UnreadStandardError, NeverEndsTheRun) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");

  Program program(
      sandbox, {"COM7,9600,N,8,1,N", "cap.txt"},
      {.env = {{"OMVI_COM7", (sandbox.root() / "no-such-device").string()}}, .stderrTo = GetParam().stderrTo});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
}

INSTANTIATE_TEST_SUITE_P(, UnreadStandardError,
                         testing::Values(Unread{"Closed", StandardError::Closed},
                                         Unread{"BrokenPipe", StandardError::BrokenPipe}),
                         [](const testing::TestParamInfo<Unread>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
