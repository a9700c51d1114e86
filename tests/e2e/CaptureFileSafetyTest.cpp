// The capture file's write and backup copy never leave less than there was:
// killed midway, in a folder that takes no new file, across file systems,
// through a symbolic link. Linux only, as the whole of e2e/.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Lines with CR LF, so that the load gives them back unchanged.
std::string largeText(std::size_t mebibytes) {
  const std::string line = "0001  23.456 V  0002  23.461 V  0003  23.449 V  0004  23.452 V\r\n";
  std::string text;
  text.reserve(mebibytes << 20);
  while (text.size() + line.size() <= (mebibytes << 20)) text += line;
  return text;
}

bool holdsTemporaryFile(const fs::path& folder, const std::string& fileName) {
  const std::string prefix = "." + fileName + ".omvi_32-";
  const auto names = folderEntries(folder);
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(prefix); });
}

// Looks every millisecond: the moment to catch may be short.
bool catchMoment(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A run on cap.txt with no port to open, ended by SIGTERM once its start-up
// has moved cap.txt aside; returns once the end of capture writes its
// temporary file.
struct LargeWrite {
  explicit LargeWrite(Sandbox& sandbox)
      : program(sandbox, {"COM7,9600,N,8,1,N", "cap.txt"},
                {.env = {{"OMVI_COM7", (sandbox.root() / "no-such-device").string()}}}) {
    EXPECT_TRUE(waitUntil([&] { return fs::exists(sandbox / "cap.BAK"); }, 60s));
    program.signal(SIGTERM);
    writing = catchMoment([&] { return holdsTemporaryFile(sandbox.work(), "cap.txt"); }, 60s);
  }
  Program program;
  bool writing = false;
};

TEST(CaptureFileSafety, KilledDuringTheFinalWriteLeavesTheFileAsItWas) {
  Sandbox sandbox;
  const std::string old = largeText(96);
  PutFileBytes(sandbox / "cap.txt", old);
  {
    LargeWrite run(sandbox);
    ASSERT_TRUE(run.writing) << "the write was never seen";
    run.program.kill();
  }
  EXPECT_FALSE(fs::exists(sandbox / "cap.txt")) << "no empty capture file before the text is whole";
  EXPECT_TRUE(FileBytes(sandbox / "cap.BAK") == old);

  const auto outcome = runCapture(sandbox, {"--file", instrumentScript(sandbox, "new\r\n")}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.BAK", "cap.txt"}));
  EXPECT_TRUE(FileBytes(sandbox / "cap.txt").ends_with("new\r\n"));
}

TEST(CaptureFileSafety, ASecondSignalDuringTheWriteDoesNotCutItShort) {
  Sandbox sandbox;
  const std::string old = largeText(96);
  PutFileBytes(sandbox / "cap.txt", old);
  LargeWrite run(sandbox);
  ASSERT_TRUE(run.writing) << "the write was never seen";

  run.program.signal(SIGTERM);

  EXPECT_EQ(run.program.waitForExit(), exitedWithZero);
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.BAK", "cap.txt"}));
  EXPECT_TRUE(FileBytes(sandbox / "cap.txt") == old);
}

// The folder refuses new files, root included, while its file stays writable.
bool makeImmutable(const fs::path& folder, bool immutable) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

TEST(CaptureFileSafety, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  Sandbox sandbox;
  fs::create_directory(sandbox / "ro");
  PutFileBytes(sandbox / "ro/cap.txt", "old\n");
  fs::permissions(sandbox / "ro/cap.txt", fs::perms::all);
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "new\r\n")});
  Program::Options options{.env = {{"OMVI_COM1", device.device()}}};
  const bool immutable = makeImmutable(sandbox / "ro", true);
  if (!immutable) {
    // Permission bits bind an ordinary user only.
    fs::permissions(sandbox / "ro", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    sandbox.openToEveryone();
    fs::permissions(device.device(), fs::perms::all);
    options.unprivileged = true;
  }
  std::optional<ExitStatus> status;
  {
    Program program(sandbox, {"COM1,9600,N,8,1,N", "ro/cap.txt"}, options);
    status = program.waitForExit();
    // The one line says at start where the recovery file goes instead.
    const std::string said = program.stderrText();
    EXPECT_TRUE(said.starts_with("The folder of ro/cap.txt takes no new file;") && said.find('\n') == said.size() - 1)
        << said;
  }
  if (immutable) makeImmutable(sandbox / "ro", false);

  EXPECT_EQ(status, exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "ro/cap.txt"), "old\r\nnew\r\n");
  EXPECT_EQ(folderEntries(sandbox / "ro"), std::vector<std::string>{"cap.txt"});
}

// Whether /dev/shm is a tmpfs beside the sandbox's file system that we may write.
bool otherFileSystemBeside(const fs::path& here) {
  struct stat ours {};
  struct stat shm {};
  return stat(here.c_str(), &ours) == 0 && stat("/dev/shm", &shm) == 0 && ours.st_dev != shm.st_dev &&
         access("/dev/shm", W_OK) == 0;
}

TEST(CaptureFileSafety, BackupCopyAcrossFileSystemsKilledMidwayLeavesNoCutOffBackup) {
  Sandbox sandbox;
  if (!otherFileSystemBeside(sandbox.work()))
    GTEST_SKIP() << "no second file system here: /dev/shm is missing, not writable or the same as " << sandbox.work();
  const ScratchFolder other(ScratchFolder::Current::Stay, "/dev/shm");
  const fs::path capture = other / "cap.txt";
  const std::string old = largeText(64);
  PutFileBytes(capture, old);
  // No port: each run ends by its idle timeout, writing the capture file back.
  const Program::Options noPort{.env = {{"OMVI_COM7", (sandbox.root() / "no-such-device").string()}}};
  {
    Program program(sandbox, {"COM7,9600,N,8,1,N", capture.string()}, noPort);
    ASSERT_TRUE(catchMoment([&] { return holdsTemporaryFile(sandbox.work(), "cap.BAK"); }, 60s))
        << "the copy was never seen";
    program.kill();
  }
  EXPECT_FALSE(fs::exists(sandbox / "cap.BAK"));
  EXPECT_TRUE(FileBytes(capture) == old);

  Program second(sandbox, {"COM7,9600,N,8,1,N", capture.string()}, noPort);

  EXPECT_EQ(second.waitForExit(), exitedWithZero);
  EXPECT_EQ(folderEntries(sandbox.work()), std::vector<std::string>{"cap.BAK"});
  EXPECT_TRUE(FileBytes(sandbox / "cap.BAK") == old);
  EXPECT_TRUE(FileBytes(capture) == old);
  EXPECT_EQ(folderEntries(other.Path()), std::vector<std::string>{"cap.txt"});
}

TEST(CaptureFileSafety, ASymbolicLinkStaysALinkAndItsTargetGetsTheText) {
  Sandbox sandbox;
  fs::create_directory(sandbox / "data");
  PutFileBytes(sandbox / "data/real.txt", "old\n");
  fs::create_symlink("data/real.txt", sandbox / "cap.txt");

  const auto outcome = runCapture(sandbox, {"--file", instrumentScript(sandbox, "new\r\n")}, "cap.txt");

  EXPECT_EQ(outcome.status, exitedWithZero);
  ASSERT_TRUE(fs::is_symlink(sandbox / "cap.txt"));
  EXPECT_EQ(fs::read_symlink(sandbox / "cap.txt"), "data/real.txt");
  EXPECT_EQ(FileBytes(sandbox / "data/real.txt"), "old\r\nnew\r\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
  EXPECT_EQ(folderEntries(sandbox / "data"), std::vector<std::string>{"real.txt"});
}

}  // namespace
}  // namespace e2e
