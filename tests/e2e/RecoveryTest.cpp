// What survives a run that dies: the recovery file and its recovery by the
// next run, one run per capture file, and the text area's capacity. Linux
// only, as the whole suite (kill, flock).

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <optional>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Compared with the whole of standard error below, line end included, so a message told twice
// fails as surely as one left out.
const std::string capacityMessage = "Text überschreitet Memo-Kapazität.\n";

// Each search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa". For "\r\n" no overlap is possible, which makes the result a count of line
// ends.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The state folder's name for a capture file in the work folder.
fs::path stateFolderRecoveryFile(const Sandbox& sandbox, const std::string& name) {
  std::string escaped;
  for (const char c : (sandbox.work() / name).string()) {
    if (c == '/') escaped += "%2F";
    else escaped += c;
  }
  return sandbox.root() / "state/omvi_32" / (escaped + ".recovery");
}

// Reserves the full size first, as the largest case here repeats 13 bytes two million times, 26 MB
// in all. A count of 0 gives an empty text.
std::string lines(const std::string& line, std::size_t count) {
  std::string text;
  text.reserve(line.size() * count);
  while (count-- > 0) text += line;
  return text;
}

// The capture file before the first run: `count` times `line`, which ends in LF.
struct Killed {
  // Becomes the test's name suffix, so it must be unique within the suite and made of characters
  // googletest allows in names.
  const char* name;
  std::string line;
  std::size_t count;
};

// Found by googletest through the argument's namespace, so it has to stay in the same one as the
// type. Failure output then shows the case's name in place of the struct's contents.
void PrintTo(const Killed& killed, std::ostream* out) { *out << killed.name; }

class KilledRun : public testing::TestWithParam<Killed> {};

// A large file's recovery file is still being filled when the first lines
// arrive: they wait behind the fill, and all of them reach the recovery file.
TEST_P(KilledRun, IsContinuedByTheNextRun) {
  const Killed& killed = GetParam();
  const std::string captureFile = lines(killed.line, killed.count);
  const std::string loaded = lines(killed.line.substr(0, killed.line.size() - 1) + "\r\n", killed.count);
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", captureFile);
  const fs::path sent = sandbox.newLogPath("sent");
  std::string sentLongBeforeKill;
  {
    DevSim device(sandbox, {"--count", "1000", "--interval", "20", "--sent", sent.string()});
    Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", device.device()}}});
    ASSERT_TRUE(waitUntil([&] { return fs::exists(sent) && fs::file_size(sent) > 200; }, 10s));
    sentLongBeforeKill = FileBytes(sent);
    std::this_thread::sleep_for(1200ms);
    program.kill();
    device.waitForEnd();
  }
  const std::string sentInAll = FileBytes(sent);

  const auto second = runCapture(sandbox, {"--file", instrumentScript(sandbox, "second\r\n")}, "cap.txt");

  EXPECT_EQ(second.status, exitedWithZero);
  // What the kill caught between a write and its flush is left out, and told.
  const std::string recovery = (sandbox.work() / "cap.txt.recovery").string();
  std::string notices = second.stderrText;
  if (notices.starts_with("Recovery file " + recovery + " ends in ") &&
      notices.find(" bytes that its length record does not prove whole; they are left out\n") != std::string::npos)
    notices.erase(0, notices.find('\n') + 1);
  EXPECT_EQ(notices, "Capture file cap.txt recovered from " + recovery + "\n");
  const std::string text = FileBytes(sandbox / "cap.txt");
  ASSERT_TRUE(text.starts_with(loaded + sentLongBeforeKill)) << text.substr(0, 200);
  ASSERT_TRUE(text.ends_with("second\r\n")) << text.substr(loaded.size());
  const std::string arrived = text.substr(loaded.size(), text.size() - loaded.size() - 8);
  EXPECT_TRUE(sentInAll.starts_with(arrived)) << arrived;
  EXPECT_TRUE(FileBytes(sandbox / "cap.BAK") == captureFile);
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.BAK", "cap.txt"}));
  EXPECT_FALSE(fs::exists(sandbox.root() / "state"));
}

INSTANTIATE_TEST_SUITE_P(, KilledRun,
                         testing::Values(Killed{"SmallFile", "old\n", 1},
                                         Killed{"LargeFile", "0001;+12.5;V\n", 2'000'000}),
                         [](const testing::TestParamInfo<Killed>& info) { return std::string(info.param.name); });

struct LeftBehind {
  const char* name;
  std::optional<std::string> captureFile;  // before the run; nullopt: none
  // Chooses where the dead run's file is planted: under its escaped full name in the state folder,
  // or beside the capture file.
  bool inStateFolder;
  std::string captureAfter;         // before the run's own data
  // nullopt demands that no such file exists, which an empty file would not satisfy.
  std::optional<std::string> kept;  // cap.txt.recovered afterwards
  // %K, where it occurs, stands for the full name of cap.txt.recovered. Both names are known only
  // once the test has its sandbox, so they are filled in there.
  std::string notice;               // %R: the recovery file's full name
};

void PrintTo(const LeftBehind& left, std::ostream* out) { *out << left.name; }

class RecoveryAtStart : public testing::TestWithParam<LeftBehind> {};

// A dead run's recovery file holds "old\r\nlost\r\n"; its lock file is still
// beside the capture file.
TEST_P(RecoveryAtStart, RecoversBeforeTheLoad) {
  const LeftBehind& left = GetParam();
  Sandbox sandbox;
  const fs::path recovery =
      left.inStateFolder ? stateFolderRecoveryFile(sandbox, "cap.txt") : sandbox / "cap.txt.recovery";
  fs::create_directories(recovery.parent_path());
  PutFileBytes(recovery, "old\r\nlost\r\n");
  PutFileBytes(sandbox / "cap.txt.lock", "");
  if (left.captureFile) PutFileBytes(sandbox / "cap.txt", *left.captureFile);

  const auto outcome = runCapture(sandbox, {"--file", instrumentScript(sandbox, "new\r\n")}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  std::string notice = left.notice;
  notice.replace(notice.find("%R"), 2, recovery.string());
  if (const auto at = notice.find("%K"); at != std::string::npos)
    notice.replace(at, 2, (sandbox.work() / "cap.txt.recovered").string());
  EXPECT_EQ(outcome.stderrText, notice + "\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), left.captureAfter + "new\r\n");
  EXPECT_EQ(fs::exists(sandbox / "cap.txt.recovered") ? std::optional(FileBytes(sandbox / "cap.txt.recovered"))
                                                      : std::nullopt,
            left.kept);
  EXPECT_FALSE(fs::exists(recovery));
  EXPECT_FALSE(fs::exists(sandbox / "cap.txt.lock"));
}

// The recovery file continues a capture file whose text, with CRLF line ends, it begins with.
// "old\n" loads as "old\r\n" and fits, as does "old" without a line end; "other\n" does not, so
// the capture file wins and the recovered text is kept under another name.
INSTANTIATE_TEST_SUITE_P(
    , RecoveryAtStart,
    testing::Values(LeftBehind{"NoCaptureFile", std::nullopt, false, "old\r\nlost\r\n", std::nullopt,
                               "Capture file cap.txt recovered from %R"},
                    LeftBehind{"ContinuesTheCaptureFile", "old\n", false, "old\r\nlost\r\n", std::nullopt,
                               "Capture file cap.txt recovered from %R"},
                    LeftBehind{"DoesNotContinueIt", "other\n", false, "other\r\n", "old\r\nlost\r\n",
                               "Recovery file %R does not continue capture file cap.txt; kept as " + std::string("%K")},
                    LeftBehind{"InTheStateFolder", "old", true, "old\r\nlost\r\n", std::nullopt,
                               "Capture file cap.txt recovered from %R"}),
    [](const testing::TestParamInfo<LeftBehind>& info) { return std::string(info.param.name); });

// Every flush of the recovery files waits 2 s before it starts, as behind a
// USB stick that flushes the whole device: the fill waits, and what arrives
// meanwhile is written to the journal and claimed all the same while the
// journal's own flushes wait, so a kill loses at most the last quarter second.
TEST(Recovery, AKillDuringASlowFillLosesNoArrivalOfTheJournal) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("sent");
  DevSim device(sandbox, {"--count", "6", "--interval", "150", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()},
                           {"LD_PRELOAD", OMVI_BINARY_DIR "/libomvi_faultshim.so"},
                           {"OMVI_FAULT", "fsync slow .recovery"}}});
  ASSERT_TRUE(waitUntil([&] { return fs::exists(sent) && std::ranges::count(FileBytes(sent), '\n') == 6; }, 20s));
  std::this_thread::sleep_for(400ms);
  ASSERT_FALSE(fs::exists(sandbox / "cap.txt.recovery")) << "the fill was done before the kill";
  const std::string sentBeforeKill = FileBytes(sent);
  program.kill();
  device.waitForEnd();

  EXPECT_EQ(quietRun(sandbox, "cap.txt").status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n" + sentBeforeKill);
}

TEST(Recovery, SecondRunOnALiveCaptureFileEndsUntouched) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  DevSim first(sandbox, {"--count", "6", "--interval", "500"});
  Program running(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", first.device()}}});
  // The backup appearing shows that the first run is past its start-up, so the folder listing
  // taken next is a settled one.
  ASSERT_TRUE(waitUntil([&] { return fs::exists(sandbox / "cap.BAK"); }, 10s));
  const auto during = folderEntries(sandbox.work());

  // The same file by another name; its port would show a start sequence.
  DevSim other(sandbox, {"--count", "0", "--timeout", "3000"});
  Program second(sandbox, {"COM2,9600,N,8,1,N", (sandbox.work() / "cap.txt").string()},
                 {.env = {{"OMVI_COM2", other.device()}}});

  EXPECT_EQ(second.waitForExit(), exitedWithZero);
  EXPECT_EQ(second.stderrText(),
            "Capture file " + (sandbox.work() / "cap.txt").string() + " is in use by another run\n");
  EXPECT_EQ(other.received(), "");
  EXPECT_EQ(folderEntries(sandbox.work()), during);
  EXPECT_EQ(running.waitForExit(), exitedWithZero);
  first.waitForEnd();
  EXPECT_TRUE(FileBytes(sandbox / "cap.txt").starts_with("old\r\n0001"));
  // The line loaded from the old file plus the six that were sent.
  EXPECT_EQ(occurrences(FileBytes(sandbox / "cap.txt"), "\r\n"), 7u);
}

struct RefusingFolder {
  const char* name;
  bool stateFolderTakesFiles;
  // Used only where the state folder refuses files as well; the other case builds its expected
  // text from the sandbox's paths.
  std::string notice;
};

void PrintTo(const RefusingFolder& refusing, std::ostream* out) { *out << refusing.name; }

class FolderRefusingNewFiles : public testing::TestWithParam<RefusingFolder> {};

// The program runs as an ordinary user, for whom only the file is writable.
TEST_P(FolderRefusingNewFiles, SendsTheRecoveryFileToTheStateFolderOrGoesOnWithout) {
  Sandbox sandbox;
  sandbox.openToEveryone();
  fs::create_directory(sandbox / "data");
  PutFileBytes(sandbox / "data/cap.txt", "old\n");
  fs::permissions(sandbox / "data/cap.txt",
                  fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
  const fs::path state = sandbox.root() / "state";
  fs::create_directory(state);
  if (GetParam().stateFolderTakesFiles) fs::permissions(state, fs::perms::all);
  const fs::path sent = sandbox.newLogPath("sent");
  DevSim device(sandbox, {"--count", "1000", "--interval", "20", "--sent", sent.string()});
  fs::permissions(device.device(), fs::perms::all);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "data/cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .unprivileged = true});

  std::string escaped;
  for (const char c : (sandbox / "data/cap.txt").string()) escaped += c == '/' ? "%2F" : std::string(1, c);
  const fs::path recovery = state / "omvi_32" / (escaped + ".recovery");
  if (GetParam().stateFolderTakesFiles) {
    ASSERT_TRUE(waitUntil([&] { return fs::exists(recovery) && fs::file_size(recovery) > 100; }, 10s));
  } else {
    ASSERT_TRUE(program.waitForStderr(GetParam().notice)) << program.stderrText();
  }
  // The simulator ends only once it has been started and then hung up on.
  ASSERT_TRUE(waitUntil([&] { return device.received().find("\x1b\x02\r") != std::string::npos; }, 10s));
  program.kill();
  device.waitForEnd();

  EXPECT_EQ(folderEntries(sandbox / "data"), (std::vector<std::string>{"cap.txt"}));
  if (!GetParam().stateFolderTakesFiles) {
    // An arrival during the fill, which fails at once, finds no place for
    // the journal either, and may be told first.
    std::string said = program.stderrText();
    const std::string journal =
        "No recovery journal can be made for data/cap.txt; what arrives while the recovery "
        "file is filled is kept in memory only until the fill is done\n";
    if (said.starts_with(journal)) said.erase(0, journal.size());
    // Then why the last place took no file either.
    EXPECT_EQ(said, GetParam().notice + "cannot create " + recovery.string() +
                        ": No such file or directory; its folder does not exist\n");
  } else {
    // Said at start, with the port and the place, not only when a write fails.
    const std::string said = program.stderrText();
    EXPECT_TRUE(
        said.starts_with("The folder of data/cap.txt takes no new file; the recovery file of the capture on COM1"))
        << said;
    EXPECT_TRUE(said.ends_with(" goes to " + (state / "omvi_32").string() + "\n")) << said;
    const std::string text = FileBytes(recovery);
    ASSERT_TRUE(text.starts_with("old\r\n")) << text;
    EXPECT_TRUE(FileBytes(sent).starts_with(text.substr(5)));
    EXPECT_EQ(fs::status(state / "omvi_32").permissions(), fs::perms::owner_all) << "the state folder is private";
  }
}

INSTANTIATE_TEST_SUITE_P(
    , FolderRefusingNewFiles,
    testing::Values(RefusingFolder{"StateFolderTakesIt", true, {}},
                    RefusingFolder{"NowhereToGo", false,
                                   "No recovery file can be made for data/cap.txt; what arrives is "
                                   "kept in memory only until the capture file is written\n"}),
    [](const testing::TestParamInfo<RefusingFolder>& info) { return std::string(info.param.name); });

TEST(Capacity, ReachedCaptureEndsOnceWithEveryByteRead) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("sent");
  // The burst is fifty times the capacity set below, so the limit is reached while much is still
  // unread.
  DevSim device(sandbox, {"--burst", "200000", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}, {"OMVI_TEXT_CAPACITY", "4000"}}});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), capacityMessage);
  const std::string text = FileBytes(sandbox / "cap.txt");
  ASSERT_TRUE(text.starts_with("old\r\n"));
  // The bytes of the read that crosses the limit are kept too, so the file ends up larger than the
  // capacity and not cut off at it.
  EXPECT_GT(text.size(), 4000u);
  EXPECT_TRUE(FileBytes(sent).starts_with(text.substr(5)));
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.BAK", "cap.txt"}));
}

TEST(Capacity, LargerCaptureFileIsRefusedUnreadAndUntouched) {
  Sandbox sandbox;
  const std::string old(5000, 'x');
  PutFileBytes(sandbox / "cap.txt", old);
  DevSim device(sandbox);

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}, {"OMVI_TEXT_CAPACITY", "4000"}}});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(program.stderrText(), capacityMessage);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), old);
  // Neither a backup nor a lock or recovery file remains of the refused run.
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.txt"}));
  EXPECT_EQ(device.received(), "");
}

TEST(Recovery, RunWithoutRecoveryFileStillHoldsItsLock) {
  Sandbox sandbox;
  DevSim device(sandbox, {"--count", "3", "--interval", "300"});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}, {"OMVI_NO_RECOVERY_FILE", "1"}}});

  ASSERT_TRUE(waitUntil([&] { return fs::exists(sandbox / "cap.txt.lock"); }, 10s));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.txt.lock"}));
  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), "");
  // The capture file appears only at the end and the lock goes with the run. There is no cap.BAK,
  // as there was no earlier file to back up.
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.txt"}));
}

}  // namespace
}  // namespace e2e
