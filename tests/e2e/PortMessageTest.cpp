// A port that cannot be had: its message as always, in the box and on
// standard error, and after it on standard error one line more naming the
// device, the system's reason and what to do.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Splits at LF and drops it; a CR before it would stay in the line. A final LF adds no empty
// entry, so "a\nb\n" gives two lines and an empty text gives none, which lets the test count
// messages by the size.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Falls back to the bare number for a uid without an account, and to "?" when stat fails, so the
// file has to exist before the expected text is built.
std::string OwnerOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "?";
  const passwd* owner = getpwuid(status.st_uid);
  return owner ? owner->pw_name : std::to_string(status.st_uid);
}

std::string GroupOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "?";
  const group* owner = getgrgid(status.st_gid);
  return owner ? owner->gr_name : std::to_string(status.st_gid);
}

enum class Trouble { NoSuchDevice, OpenToItsGroupOnly, OpenToNoOne, HeldByAnotherProgram, LockedByAnotherProgram };

// PrintTo is a friend so that GoogleTest finds it by argument-dependent lookup and prints the
// case's name in a failure, not its bytes.
struct TroubleCase {
  const char* name;
  Trouble trouble;
  const char* message;
  friend void PrintTo(const TroubleCase& c, std::ostream* out) { *out << c.name; }
};

class PortMessage : public ::testing::TestWithParam<TroubleCase> {};

// Each case brings the device into one state and builds the start of the second line expected for
// it; the run and the checks after the switch are shared.
TEST_P(PortMessage, IsFollowedByTheDeviceTheReasonAndWhatToDo) {
  const Trouble trouble = GetParam().trouble;
  // Permissions do not stop root: the program then runs as an ordinary user,
  // who is in no group of the device's.
  if (trouble == Trouble::OpenToItsGroupOnly && geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  Sandbox sandbox;
  sandbox.openToEveryone();
  DevSim device(sandbox);
  std::string path = device.device();
  // Stays -1 unless a case opens the device. The descriptor must remain open until the program has
  // ended, since closing it gives up the flock.
  int holder = -1;
  std::string detail;
  switch (trouble) {
    case Trouble::NoSuchDevice:
      path = (sandbox.root() / "ttyGone").string();
      // Ends at "OMVI_COM1=" because the comparison covers just this beginning; the example device
      // that follows is left open.
      detail = "cannot open " + path +
               " (OMVI_COM1): No such file or directory; set OMVI_COM1 to the instrument's device, e.g. OMVI_COM1=";
      break;
    case Trouble::OpenToItsGroupOnly: {
      // As serial devices are on Debian.
      const group* dialout = getgrnam("dialout");
      if (!dialout) GTEST_SKIP() << "no group dialout here";
      // A uid of -1 leaves the owner as it is and changes the group alone. With mode 0660 set
      // next, a user who is neither owner nor in dialout is refused.
      ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
      fs::permissions(path,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
      detail = "cannot open " + path +
               " (OMVI_COM1): Permission denied; join the group dialout that owns it: sudo adduser \"$USER\" "
               "dialout, then log in again";
      break;
    }
    case Trouble::OpenToNoOne:
      fs::permissions(path, fs::perms::none);
      // OwnerOf and GroupOf still work at mode 0000: stat needs search permission on the folders,
      // not read permission on the device.
      detail = "cannot open " + path + " (OMVI_COM1): Permission denied; its mode 0000 (owner " + OwnerOf(path) +
               ", group " + GroupOf(path) + ") does not let you read and write it";
      break;
    case Trouble::HeldByAnotherProgram:
      // Read and write for everyone rules out a permission error, so the flock is what stands in
      // the way.
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
      // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_CLOEXEC
      // keeps the descriptor, and the lock with it, out of programs executed later.
      holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(holder, 0);
      // LOCK_NB makes the assertion fail at once, not hang, if the device is already locked.
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
      detail = "cannot open " + path + " (OMVI_COM1): another program holds it; fuser -v " + path + " names it";
      break;
    case Trouble::LockedByAnotherProgram: {
      // This test is the other program, by the lock serial programs keep.
      fs::permissions(path, fs::perms::all);
      const fs::path folder = sandbox.root() / "locks";
      fs::create_directories(folder);
      // The lock is named after the last part of the resolved path: /dev/pts/5 gives LCK..5.
      const std::string lock = (folder / ("LCK.." + fs::canonical(path).filename().string())).string();
      // The id has to be that of a running process, as a lock whose process has ended is stale and
      // gets a different message. The file is written before OwnerOf(lock) looks it up below.
      PutFileBytes(lock, std::to_string(getpid()) + "\n");
      std::string command;
      // The kernel's own name for this process, cut to 15 characters, is what the message is
      // expected to show.
      std::getline(std::ifstream("/proc/self/comm"), command);
      detail = "cannot open " + path + " (OMVI_COM1): another program holds it: " + command + " (process " +
               std::to_string(getpid()) + "), by its lock " + lock + " (owner " + OwnerOf(lock) +
               "); end that program, or, where the lock is not its own, remove it: rm " + lock;
      break;
    }
  }

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", path}}, .boxTimeoutMs = std::nullopt, .unprivileged = true});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  const std::vector<std::string> lines = Lines(program.stderrText());
  // An assertion, because both lines are indexed next.
  ASSERT_EQ(lines.size(), 2u) << program.stderrText();
  EXPECT_EQ(lines[0], GetParam().message);
  // substr shortens its count for a line shorter than detail, so that case shows up as an ordinary
  // mismatch.
  EXPECT_EQ(lines[1].substr(0, detail.size()), detail);
  // Not even the start sequence may reach the instrument when the port was refused.
  EXPECT_EQ(device.received(), "");
  if (holder >= 0) close(holder);
}

// The lambda's names end the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortMessage,
    ::testing::Values(TroubleCase{"NoSuchDevice", Trouble::NoSuchDevice, "Invalid port number (COM1)"},
                      TroubleCase{"OpenToItsGroupOnly", Trouble::OpenToItsGroupOnly, "Can't open device COM1."},
                      TroubleCase{"OpenToNoOne", Trouble::OpenToNoOne, "Can't open device COM1."},
                      TroubleCase{"HeldByAnotherProgram", Trouble::HeldByAnotherProgram, "Can't open device COM1."},
                      TroubleCase{"LockedByAnotherProgram", Trouble::LockedByAnotherProgram,
                                  "Can't open device COM1."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
