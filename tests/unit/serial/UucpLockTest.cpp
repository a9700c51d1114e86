// The lock file serial programs keep for a device: which lock refuses the
// device, which is stale and goes, which is passed over, and the port that
// holds its own while it is open.
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "serial/TAfComPort.h"
#include "serial/posix/UucpLock.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/ScratchFolder.h"
#include "testbed/UiThreadQueue.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Plant(const fs::path& file, const std::string& contents) { std::ofstream(file) << contents; }

std::string OwnLockText() {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  return text;
}

std::string OwnUser() { return getpwuid(geteuid())->pw_name; }

std::string CommandOf(pid_t pid) {
  std::string command;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), command);
  return command;
}

// A process that lives until the test ends.
class LiveProcess {
 public:
  LiveProcess() : pid_(fork()) {
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~LiveProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// A pid whose process has ended.
pid_t EndedPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A device file that stands for the port: the lock rules need only its name.
struct LockFixture : ::testing::Test {
  ScratchFolder scratch{ScratchFolder::Current::Stay};
  fs::path folder = scratch / "lock";
  fs::path device = scratch / "ttyUSB0";
  fs::path lock = folder / "LCK..ttyUSB0";
  std::string passedOver;
  LockFixture() {
    fs::create_directory(folder);
    Plant(device, "");
  }
  std::variant<UucpLock, LockHolder> Take() { return UucpLock::Take(device, folder, passedOver); }
};

struct RefusedCase {
  const char* name;
  std::function<pid_t(const LiveProcess&)> planted;  // the pid written
  const char* format;                                // how it is written
  bool namesCommand;
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class LockRefusing : public LockFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LockRefusing, NamesTheHolderAndLeavesItsLock) {
  const LiveProcess live;
  const pid_t pid = GetParam().planted(live);
  char text[32];
  std::snprintf(text, sizeof text, GetParam().format, static_cast<int>(pid));
  Plant(lock, text);
  const auto taken = Take();
  ASSERT_TRUE(std::holds_alternative<LockHolder>(taken));
  const LockHolder& holder = std::get<LockHolder>(taken);
  EXPECT_EQ(holder.file, lock.string());
  EXPECT_EQ(holder.pid, pid);
  EXPECT_EQ(holder.owner, OwnUser());
  if (GetParam().namesCommand) {
    EXPECT_EQ(holder.command, CommandOf(pid));
  }
  EXPECT_EQ(Contents(lock), text);
  EXPECT_EQ(passedOver, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockRefusing,
    ::testing::Values(RefusedCase{"LiveProcess", [](const LiveProcess& live) { return live.pid(); }, "%10d\n", true},
                      // Planted by hand, in another tool's spelling: a live
                      // pid is a live lock, whoever wrote it.
                      RefusedCase{"PlantedNamingALiveProcess", [](const LiveProcess&) { return getppid(); }, "%d",
                                  true},
                      // Being written, or garbage: it cannot be told stale.
                      RefusedCase{"NamesNoProcess", [](const LiveProcess&) { return 0; }, "pid?%.0d", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockFixture, FreeDeviceIsLockedWithThePidAsTenCharactersAndReleased) {
  {
    auto taken = Take();
    ASSERT_TRUE(std::holds_alternative<UucpLock>(taken));
    EXPECT_EQ(std::get<UucpLock>(taken).File(), lock.string());
    EXPECT_EQ(Contents(lock), OwnLockText());
    EXPECT_EQ(fs::directory_iterator(folder)->path(), lock);  // no temporary left beside it
    // Another port of this process takes none and leaves ours; the
    // device's own lock refuses it.
    {
      auto again = Take();
      ASSERT_TRUE(std::holds_alternative<UucpLock>(again));
      EXPECT_EQ(std::get<UucpLock>(again).File(), "");
    }
    EXPECT_EQ(Contents(lock), OwnLockText());
  }
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(LockFixture, StaleLockIsReplacedByOurs) {
  Plant(lock, std::to_string(EndedPid()) + "\n");
  auto taken = Take();
  ASSERT_TRUE(std::holds_alternative<UucpLock>(taken));
  EXPECT_EQ(Contents(lock), OwnLockText());
  EXPECT_EQ(passedOver, "");
}

// In a child, as a user the folder does not let remove files: root removes
// them from any folder.
TEST_F(LockFixture, StaleLockTheFolderKeepsIsNamedAndPassedOver) {
  const std::string stale = std::to_string(EndedPid());
  Plant(lock, stale + "\n");
  fs::permissions(scratch.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder,
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    auto taken = Take();
    const bool unlocked = std::holds_alternative<UucpLock>(taken) && std::get<UucpLock>(taken).File().empty();
    const bool written = write(report[1], passedOver.data(), passedOver.size()) == ssize_t(passedOver.size());
    _exit(unlocked && written ? 0 : 1);
  }
  close(report[1]);
  char text[1024] = {};
  const ssize_t got = read(report[0], text, sizeof text - 1);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_GT(got, 0);
  passedOver = text;
  EXPECT_EQ(status, 0) << "the device was not left unlocked";
  EXPECT_NE(passedOver.find(lock.string()), std::string::npos) << passedOver;
  EXPECT_NE(passedOver.find("process " + stale), std::string::npos) << passedOver;
  EXPECT_EQ(Contents(lock), stale + "\n");
}

TEST_F(LockFixture, FolderThatTakesNoLockLeavesTheDeviceUnlocked) {
  for (const fs::path& missing : {scratch / "none", device}) {  // no folder; no folder but a file
    auto taken = UucpLock::Take(device, missing, passedOver);
    ASSERT_TRUE(std::holds_alternative<UucpLock>(taken));
    EXPECT_EQ(std::get<UucpLock>(taken).File(), "");
  }
  EXPECT_EQ(passedOver, "");
}

TEST_F(LockFixture, LinkIsLockedUnderTheDeviceItLeadsTo) {
  fs::create_directories(scratch / "serial/by-id");
  const fs::path link = scratch / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  fs::create_symlink("../../ttyUSB0", link);
  EXPECT_EQ(LockName(link), "LCK..ttyUSB0");
  EXPECT_EQ(LockName(scratch / "gone"), "");
  auto taken = UucpLock::Take(link, folder, passedOver);
  ASSERT_TRUE(std::holds_alternative<UucpLock>(taken));
  EXPECT_EQ(std::get<UucpLock>(taken).File(), lock.string());
}

TEST_F(LockFixture, ReleaseLeavesALockThatIsNoLongerOurs) {
  auto taken = Take();
  ASSERT_TRUE(std::holds_alternative<UucpLock>(taken));
  const LiveProcess live;
  Plant(lock, std::to_string(live.pid()) + "\n");  // ours removed by hand, another program's in its place
  std::get<UucpLock>(taken).Release();
  EXPECT_EQ(Contents(lock), std::to_string(live.pid()) + "\n");
}

std::string OpenHelp(TAfComPort& port) {
  try {
    port.SetOpened(true);
  } catch (const FailureError& error) {
    return error.failure().message + " | " + error.failure().Help();
  }
  return "opened";
}

// The port through the component: refused by a live lock, and holding its
// own while open.
class LockedPort : public ::testing::Test {
 protected:
  void SetUp() override { setenv("OMVI_LOCK_DIR", folder.c_str(), 1); }
  void TearDown() override { unsetenv("OMVI_LOCK_DIR"); }
  ScratchFolder scratch{ScratchFolder::Current::Stay};
  fs::path folder = scratch.Path();
  PseudoTerminal line{4};
  fs::path lock = folder / ("LCK.." + fs::path(line.SlavePath()).filename().string());
  UiThreadQueue ui;
  TAfComPort port{ui.Hooks()};
  LockedPort() { port.ComNumber = 4; }
};

TEST_F(LockedPort, LiveLockRefusesThePortNamingItsHolder) {
  const LiveProcess live;
  Plant(lock, std::to_string(live.pid()) + "\n");
  const std::string command = CommandOf(live.pid());
  EXPECT_EQ(OpenHelp(port),
            "Can't open device COM4 | cannot open " + line.SlavePath() + " (OMVI_COM4): another program holds it: " +
                command + " (process " + std::to_string(live.pid()) + "), by its lock " + lock.string() + " (owner " +
                OwnUser() + "); end that program, or, where the lock is not its own, remove it: rm " + lock.string());
  EXPECT_FALSE(port.Opened());
}

TEST_F(LockedPort, OwnLockLastsWhileThePortIsOpen) {
  for (int open = 0; open < 2; ++open) {  // and again when it is opened again
    port.SetOpened(true);
    ASSERT_TRUE(port.Opened());
    EXPECT_EQ(Contents(lock), OwnLockText());
    port.SetOpened(false);
    EXPECT_FALSE(fs::exists(lock));
  }
}

}  // namespace
