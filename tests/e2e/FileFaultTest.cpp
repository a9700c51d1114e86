// Failing file calls: libomvi_faultshim.so makes chosen calls on chosen files
// fail with ENOSPC or EIO (every time), EINTR (every other time) or short
// writes. The run is headless, as under cron. A lasting failure is told on
// standard error, an interrupted call or a short write is retried unnoticed;
// either way the next run finds the earlier text and every byte that arrived.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

enum class Told { Yes, No, EitherWay };

struct Injected {
  const char* name;
  std::string fault;                  // OMVI_FAULT: call, error, a part of the file's path
  Told told;                          // No: the program retries and nobody notices
  bool textOnStandardOutput = false;  // the last resort when no file can be written
  // The failure as standard error tells it: the message (or the end of a
  // notice), then the step on the file, the file and the system's reason.
  std::string message = {};
  std::string step = {};
  std::string reason = {};
  std::string file = "cap.txt";
};

void PrintTo(const Injected& injected, std::ostream* out) { *out << injected.name; }

const char* const kCannotCreate = "Datei cap.txt kann nicht erstellt werden.";
const char* const kShortWrite = "Stream-Write-Fehler.";
const char* const kNoSpace = "No space left on device";
const char* const kIoError = "Input/output error";
const char* const kNoRecoveryFile = "kept in memory only until the capture file is written";

class FailingFileCall : public testing::TestWithParam<Injected> {};

TEST_P(FailingFileCall, LosesNoTextAndIsTold) {
  const Injected& injected = GetParam();
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("sent");
  DevSim device(sandbox, {"--count", "5", "--interval", "100", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()},
                           {"LD_PRELOAD", OMVI_BINARY_DIR "/libomvi_faultshim.so"},
                           {"OMVI_FAULT", injected.fault}},
                   .offscreen = false});
  // A headless run that can keep its text nowhere tries again for about a minute.
  const ExitStatus status = program.waitForExit(90s);
  if (!device.received().empty()) device.waitForEnd();
  const std::string told = program.stderrText();
  const std::string arrived = fs::exists(sent) ? FileBytes(sent) : "";

  if (injected.told == Told::No) {
    EXPECT_EQ(status, exitedWithZero);
    EXPECT_EQ(told, "");
    EXPECT_EQ(fs::exists(sandbox / "cap.txt") ? FileBytes(sandbox / "cap.txt") : "(none)", "old\r\n" + arrived);
  }
  if (injected.told == Told::Yes) {
    EXPECT_NE(told, "") << "a failing " << injected.fault << " passed in silence";
  }
  if (!injected.message.empty()) {
    const std::string said = injected.message + "\n" + injected.step;
    const auto at = told.find(said);
    ASSERT_NE(at, std::string::npos) << told;
    const auto help = at + injected.message.size() + 1;
    const std::string line = told.substr(help, told.find('\n', help) - help);
    EXPECT_NE(line.find(injected.file + ": " + injected.reason), std::string::npos) << line;
  }
  if (injected.textOnStandardOutput) {
    EXPECT_EQ(program.stdoutText(), "old\r\n" + arrived);
  }

  const auto next = quietRun(sandbox, "cap.txt");
  EXPECT_EQ(next.status, exitedWithZero);
  ASSERT_TRUE(fs::exists(sandbox / "cap.txt")) << "first run: " << told << "next run: " << next.stderrText;
  const std::string text = FileBytes(sandbox / "cap.txt");
  if (injected.textOnStandardOutput) {
    // The new text went to standard output; the earlier text is in its place or in the backup.
    EXPECT_TRUE(text.starts_with("old\r\n") || FileBytes(sandbox / "cap.BAK") == "old\n")
        << testing::PrintToString(text) << " " << next.stderrText;
  } else {
    EXPECT_EQ(text, "old\r\n" + arrived) << "first run: " << told << "next run: " << next.stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , FailingFileCall,
    testing::Values(Injected{"RecoveryFileCreateNoSpace", "open ENOSPC cap.txt.recovery", Told::Yes, false,
                             kNoRecoveryFile, "cannot create ", kNoSpace, "cap.txt.recovery"},
                    Injected{"RecoveryFileWriteNoSpace", "write ENOSPC cap.txt.recovery", Told::Yes, false,
                             kNoRecoveryFile, "cannot create ", kNoSpace, "cap.txt.recovery"},
                    Injected{"RecoveryFileWriteIoError", "write EIO cap.txt.recovery", Told::Yes},
                    Injected{"RecoveryFileSyncIoError", "fsync EIO cap.txt.recovery", Told::Yes, false, kNoRecoveryFile,
                             "cannot write ", kIoError, "cap.txt.recovery"},
                    Injected{"RecoveryFileRenameIoError", "rename EIO cap.txt.recovery", Told::Yes},
                    // The lock and the backup have other ways to be made.
                    Injected{"LockCreateNoSpace", "open ENOSPC cap.txt.lock", Told::EitherWay},
                    Injected{"BackupRenameIoError", "rename EIO cap.BAK", Told::EitherWay},
                    Injected{"CaptureFileCreateNoSpace", "open ENOSPC .cap.txt.omvi_32-", Told::Yes, false,
                             kCannotCreate, "cannot create ", kNoSpace},
                    Injected{"CaptureFileWriteNoSpace", "write ENOSPC .cap.txt.omvi_32-", Told::Yes, false, kShortWrite,
                             "cannot write ", kNoSpace},
                    Injected{"CaptureFileWriteIoError", "write EIO .cap.txt.omvi_32-", Told::Yes, false, kShortWrite,
                             "cannot write ", kIoError},
                    Injected{"CaptureFileSyncIoError", "fsync EIO .cap.txt.omvi_32-", Told::Yes, false, kShortWrite,
                             "cannot write ", kIoError},
                    Injected{"CaptureFileRenameIoError", "rename EIO .cap.txt.omvi_32-", Told::Yes, false,
                             kCannotCreate, "cannot create ", kIoError},
                    // Every write of the capture text fails: the recovery file, the capture
                    // file, the copy in the state folder.
                    Injected{"DiskFullEverywhere", "write ENOSPC cap", Told::Yes, true, kShortWrite, "cannot write ",
                             kNoSpace},
                    Injected{"OpenInterrupted", "open EINTR cap", Told::No},
                    Injected{"WriteInterrupted", "write EINTR cap", Told::No},
                    Injected{"SyncInterrupted", "fsync EINTR cap", Told::No},
                    Injected{"RenameInterrupted", "rename EINTR cap", Told::No},
                    Injected{"ShortWrites", "write short cap", Told::No}),
    [](const testing::TestParamInfo<Injected>& info) { return std::string(info.param.name); });

// The disk full everywhere, headless: between the tries the run takes what
// arrives, and a termination signal ends them at once, with one last try, the
// text and what arrived meanwhile going where the tries would have put it.
TEST(HeadlessTries, ASignalEndsThemKeepingTheText) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("sent");
  // The answer to the stop sequence comes during the tries: 2 s of it, from 1 s on.
  DevSim device(sandbox, {"--count", "3", "--interval", "100", "--sent", sent.string(), "--answer", "2000",
                          "--answer-delay", "1000"});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()},
                           {"LD_PRELOAD", OMVI_BINARY_DIR "/libomvi_faultshim.so"},
                           {"OMVI_FAULT", "write ENOSPC cap"}},
                   .offscreen = false});
  ASSERT_TRUE(program.waitForStderr("trying again for a while"));
  const std::size_t beforeTheAnswer = FileBytes(sent).size();
  ASSERT_TRUE(waitUntil([&] { return FileBytes(sent).size() >= beforeTheAnswer + 2000; }, 20s));
  // Time for the last bytes to be read.
  std::this_thread::sleep_for(300ms);

  program.signal(SIGTERM);

  // Long before the minute of tries would be over.
  EXPECT_TRUE(program.waitForExit(20s).exited);
  device.waitForEnd();
  EXPECT_EQ(program.stdoutText(), "old\r\n" + FileBytes(sent));
  EXPECT_NE(program.stderrText().find("it is written to standard output"), std::string::npos) << program.stderrText();
}

struct LastResort {
  const char* name;
  StandardOutput stdoutTo;
};

void PrintTo(const LastResort& resort, std::ostream* out) { *out << resort.name; }

class StandardOutputThatTakesNothing : public testing::TestWithParam<LastResort> {};

// With the disk full everywhere, standard output is the last place; one that
// takes nothing is told as such, never as the text's place, and the run ends
// all the same (10 s after a pipe stopped taking bytes), letting its lock go.
TEST_P(StandardOutputThatTakesNothing, IsNotClaimedAndHoldsNothingUp) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  DevSim device(sandbox, {"--count", "3", "--interval", "100"});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()},
                           {"LD_PRELOAD", OMVI_BINARY_DIR "/libomvi_faultshim.so"},
                           {"OMVI_FAULT", "write ENOSPC cap"}},
                   .offscreen = false,
                   .stdoutTo = GetParam().stdoutTo});

  // The instrument's own time limit may end it first.
  const ExitStatus status = program.waitForExit(120s);

  EXPECT_TRUE(status.exited) << testing::PrintToString(status);
  const std::string told = program.stderrText();
  EXPECT_NE(told.find("The capture text could not be kept anywhere\n"), std::string::npos) << told;
  EXPECT_EQ(told.find("standard output"), std::string::npos) << told;
  const auto next = quietRun(sandbox, "cap.txt");
  EXPECT_EQ(next.status, exitedWithZero);
  EXPECT_EQ(next.stderrText.find("in use"), std::string::npos) << next.stderrText;
  EXPECT_TRUE(FileBytes(sandbox / "cap.txt").starts_with("old\r\n") || FileBytes(sandbox / "cap.BAK") == "old\n");
}

INSTANTIATE_TEST_SUITE_P(, StandardOutputThatTakesNothing,
                         testing::Values(LastResort{"Closed", StandardOutput::Closed},
                                         LastResort{"DevFull", StandardOutput::DiskFull},
                                         LastResort{"FullPipeNobodyReads", StandardOutput::FullPipe}),
                         [](const testing::TestParamInfo<LastResort>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
