// A capture file's text stays as private as the capture file, and names that
// another user planted beside it change nothing. Linux only, as the whole of
// e2e/; the other users are bare numbers, so the tests need root to make them.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;  // the harness's ordinary user
constexpr uid_t kOtherUser = 12346;
constexpr gid_t kLabGroup = 12347;

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

struct Look {
  const char* name;
  mode_t mode;  // of the capture file, and of every file made for it
  gid_t group;
  mode_t lockMode;  // readable by whoever may write the capture file
};

void PrintTo(const Look& look, std::ostream* out) { *out << look.name; }

class PrivateCaptureFile : public testing::TestWithParam<Look> {};

TEST_P(PrivateCaptureFile, GivesEveryFileMadeForItItsModeAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting another group on the capture file needs root";
  const Look& look = GetParam();
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  ASSERT_EQ(::chown((sandbox / "cap.txt").c_str(), 0, look.group), 0);
  ASSERT_EQ(::chmod((sandbox / "cap.txt").c_str(), look.mode), 0);
  const fs::path sent = sandbox.newLogPath("sent");
  DevSim device(sandbox, {"--count", "1000", "--interval", "20", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", device.device()}}});
  ASSERT_TRUE(waitUntil([&] { return fs::exists(sandbox / "cap.BAK"); }, 20s)) << "the recovery file is in place";

  for (const std::string name : {"cap.txt.recovery", "cap.txt.recovery.length"}) {
    EXPECT_EQ(statusOf(sandbox / name).st_mode & 07777, look.mode) << name;
    EXPECT_EQ(statusOf(sandbox / name).st_gid, look.group) << name;
  }
  EXPECT_EQ(statusOf(sandbox / "cap.txt.lock").st_mode & 07777, look.lockMode);
  EXPECT_EQ(statusOf(sandbox / "cap.txt.lock").st_gid, look.group);
  program.signal(SIGTERM);
  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();

  for (const std::string name : {"cap.txt", "cap.BAK"}) {
    EXPECT_EQ(statusOf(sandbox / name).st_mode & 07777, look.mode) << name;
    EXPECT_EQ(statusOf(sandbox / name).st_gid, look.group) << name;
  }
  EXPECT_EQ(folderEntries(sandbox.work()), (std::vector<std::string>{"cap.BAK", "cap.txt"}));
}

INSTANTIATE_TEST_SUITE_P(, PrivateCaptureFile,
                         testing::Values(Look{"OwnerOnly", 0600, 0, 0600},
                                         Look{"WrittenByTheLabGroup", 0660, kLabGroup, 0640}),
                         [](const testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });

enum class Kind { Link, Fifo, Socket, OthersFile };

struct Planted {
  const char* name;
  const char* at;
  Kind kind;
  const char* notice;  // "": told nowhere in particular
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

void plant(const Planted& planted, const fs::path& path) {
  switch (planted.kind) {
    case Kind::Link: ASSERT_EQ(::symlink("secret.txt", path.c_str()), 0); break;
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
    case Kind::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      path.string().copy(address.sun_path, sizeof address.sun_path - 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
      break;
    }
    case Kind::OthersFile: PutFileBytes(path, "another user's\r\n"); break;
  }
  ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
}

class SharedFolder : public testing::TestWithParam<Planted> {};

// The folder is as /tmp: everyone may add names, the sticky bit keeps each
// user's own. The program runs as one user; another planted a name where the
// program keeps a file of its own.
TEST_P(SharedFolder, APlantedNameChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as another user, by number, needs root";
  const Planted& planted = GetParam();
  Sandbox sandbox;
  sandbox.openToEveryone();
  fs::permissions(sandbox.work(), fs::perms::all | fs::perms::sticky_bit);
  PutFileBytes(sandbox / "secret.txt", "what only this user may read\r\n");
  PutFileBytes(sandbox / "cap.txt", "old\r\n");
  for (const char* name : {"secret.txt", "cap.txt"}) {
    ASSERT_EQ(::chown((sandbox / name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((sandbox / name).c_str(), 0600), 0);
  }
  const fs::path at = sandbox / planted.at;
  plant(planted, at);
  const struct stat before = statusOf(at);
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "line\r\n")});
  fs::permissions(device.device(), fs::perms::all);

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .unprivileged = true});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  const std::string notice = std::string("Found ") + planted.notice + " at " + at.string() + "; it is left alone\n";
  if (*planted.notice != '\0') {
    EXPECT_EQ(program.stderrText(), notice);
  }
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\nline\r\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\r\n");
  const struct stat after = statusOf(at);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, kOtherUser);
}

// Where the lock name is taken, the lock goes to the state folder; the run's
// start-up tells of it once it reports its lock's places.
INSTANTIATE_TEST_SUITE_P(
    , SharedFolder,
    testing::Values(Planted{"LinkAsRecoveryFile", "cap.txt.recovery", Kind::Link, "a symbolic link"},
                    Planted{"FifoAsRecoveryFile", "cap.txt.recovery", Kind::Fifo, "a FIFO"},
                    Planted{"SocketAsRecoveryFile", "cap.txt.recovery", Kind::Socket, "a socket"},
                    Planted{"OthersFileAsRecoveryFile", "cap.txt.recovery", Kind::OthersFile, "another user's file"},
                    Planted{"FifoAsFillingRecoveryFile", "cap.txt.recovery.new", Kind::Fifo, "a FIFO"},
                    Planted{"LinkAsRecord", "cap.txt.recovery.length", Kind::Link, "a symbolic link"},
                    Planted{"LinkAsLock", "cap.txt.lock", Kind::Link, ""},
                    Planted{"FifoAsLock", "cap.txt.lock", Kind::Fifo, ""},
                    Planted{"OthersFileAsLock", "cap.txt.lock", Kind::OthersFile, ""}),
    [](const testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
