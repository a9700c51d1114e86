// The capture file across runs: loaded with its line breaks made CR LF, moved
// to its backup copy, written back with what arrived.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(CaptureFile, SuccessiveRunsAppendAndTheFirstBackupStays) {
  Sandbox sandbox;

  const auto first =
      runCapture(sandbox, {"--file", instrumentScript(sandbox, "first a\nfirst b\n"), "--interval", "100"}, "cap.txt");
  EXPECT_EQ(first.status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "first a\nfirst b\n");
  EXPECT_FALSE(fs::exists(sandbox / "cap.BAK"));

  const auto second = runCapture(sandbox, {"--file", instrumentScript(sandbox, "second\r\n")}, "cap.txt");
  EXPECT_EQ(second.status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "first a\nfirst b\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "first a\r\nfirst b\r\nsecond\r\n");

  // The backup is in the way now: the move fails without a word.
  const auto third = runCapture(sandbox, {"--file", instrumentScript(sandbox, "third\r\n")}, "cap.txt");
  EXPECT_EQ(third.status, exitedWithZero);
  EXPECT_EQ(third.stderrText, "");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "first a\nfirst b\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "first a\r\nfirst b\r\nsecond\r\nthird\r\n");
}

TEST(CaptureFile, FileInAnotherFolderIsBackedUpInTheCurrentFolder) {
  Sandbox sandbox;
  fs::create_directory(sandbox / "data");
  PutFileBytes(sandbox / "data/cap.txt", "old\n");

  const auto outcome = runCapture(sandbox, {"--file", instrumentScript(sandbox, "new\r\n")}, "data/cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
  EXPECT_FALSE(fs::exists(sandbox / "data/cap.BAK"));
  EXPECT_EQ(FileBytes(sandbox / "data/cap.txt"), "old\r\nnew\r\n");
}

TEST(CaptureFile, NulBytesFromFileAndDeviceAreKept) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", std::string("x\0y\n", 4));

  const auto outcome =
      runCapture(sandbox, {"--file", instrumentScript(sandbox, std::string("a\0b\r\n\0\r\n", 8))}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), std::string("x\0y\r\na\0b\r\n\0\r\n", 13));
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), std::string("x\0y\n", 4));
}

// Permissions do not stop root, so the program runs as an ordinary user here.
TEST(CaptureFile, UnreadableFileIsNeverWrittenOver) {
  Sandbox sandbox;
  sandbox.openToEveryone();
  PutFileBytes(sandbox / "cap.txt", "precious\n");
  fs::permissions(sandbox / "cap.txt", fs::perms::none);
  DevSim device(sandbox);
  // Were the port opened after all, the start sequence would show it.
  fs::permissions(device.device(), fs::perms::all);

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .boxTimeoutMs = std::nullopt, .unprivileged = true});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(program.stderrText(),
            "Datei cap.txt kann nicht geöffnet werden.\ncannot read cap.txt: Permission denied; "
            "you may not read it: see its permissions (ls -l)\n");
  fs::permissions(sandbox / "cap.txt", fs::perms::owner_read);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "precious\n");
  EXPECT_FALSE(fs::exists(sandbox / "cap.BAK"));
  EXPECT_EQ(device.received(), "");
}

struct Obstacle {
  const char* name;
  std::string captureFile;
  bool folderInTheWay;
  std::vector<std::string> leftInWorkFolder;
  std::string reason;  // in the help after the message
};

void PrintTo(const Obstacle& obstacle, std::ostream* out) { *out << obstacle.name; }

class UnwritableCaptureFile : public testing::TestWithParam<Obstacle> {};

TEST_P(UnwritableCaptureFile, ReportsAndKeepsRunning) {
  Sandbox sandbox;
  const fs::path target = sandbox / GetParam().captureFile;
  if (GetParam().folderInTheWay) fs::create_directory(target);
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "1.0 V\r\n")});

  Program program(sandbox, {"COM1,9600,N,8,1,N", GetParam().captureFile}, {.env = {{"OMVI_COM1", device.device()}}});

  const std::string message = "Datei " + GetParam().captureFile + " kann nicht erstellt werden.\ncannot create " +
                              target.string() + ": " + GetParam().reason + "\n";
  ASSERT_TRUE(program.waitForStderr(message)) << program.stderrText();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(program.running());
  // A missing folder takes no recovery file either, which is said at start.
  const std::string said = program.stderrText();
  const std::string atStart = "The folder of " + GetParam().captureFile + " takes no new file;";
  EXPECT_TRUE(said == message || (said.starts_with(atStart) && said.ends_with("\n" + message))) << said;
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  program.kill();
  EXPECT_EQ(folderEntries(sandbox.work()), GetParam().leftInWorkFolder);
  EXPECT_EQ(fs::is_directory(target), GetParam().folderInTheWay);
}

INSTANTIATE_TEST_SUITE_P(
    , UnwritableCaptureFile,
    testing::Values(
        Obstacle{"MissingFolder", "missing/cap.txt", false, {}, "No such file or directory; its folder does not exist"},
        // The killed run leaves its text with the record of its length, and its lock
        // file for the next run to take over.
        Obstacle{"FolderInTheWay",
                 "cap.txt",
                 true,
                 {"cap.txt", "cap.txt.lock", "cap.txt.recovery", "cap.txt.recovery.length"},
                 "it is no plain file"}),
    [](const testing::TestParamInfo<Obstacle>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
