// A capture file's text stays as private as the capture file, and names that
// another user planted beside it change nothing. Linux only, as the whole of
// e2e/; the other users are bare numbers, so the tests need root to make them.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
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

// Folders that other users may add names to: one as /tmp (everyone may, the
// sticky bit keeps each user's own), and a lab's (its group may).
enum class Folder { Sticky, Lab };

// The user the program runs as, one of the lab group; root ignores
// permissions.
const User kRunner{kNobody, kNobody, {kLabGroup}};

// The work folder as a shared folder of that kind, owned by root.
void share(Sandbox& sandbox, Folder folder) {
  sandbox.openToEveryone();
  if (folder == Folder::Sticky) {
    fs::permissions(sandbox.work(), fs::perms::all | fs::perms::sticky_bit);
  } else {
    ASSERT_EQ(::chown(sandbox.work().c_str(), 0, kLabGroup), 0);
    ASSERT_EQ(::chmod(sandbox.work().c_str(), 02770), 0);
  }
}

// A file of the runner's that only the runner may read.
void makePrivate(const fs::path& path, const std::string& content) {
  PutFileBytes(path, content);
  ASSERT_EQ(::chown(path.c_str(), kRunner.uid, kRunner.gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

struct Planted {
  const char* name;
  Folder folder;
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
  ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kLabGroup), 0);
}

class SharedFolder : public testing::TestWithParam<Planted> {};

// The program runs as one user; another planted a name where the program
// keeps a file of its own. Nothing planted is followed, opened or waited on,
// and the private capture file's text reaches no other file.
TEST_P(SharedFolder, APlantedNameChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as another user, by number, needs root";
  const Planted& planted = GetParam();
  Sandbox sandbox;
  share(sandbox, planted.folder);
  makePrivate(sandbox / "secret.txt", "what only this user may read\r\n");
  makePrivate(sandbox / "cap.txt", "old\r\n");
  const fs::path at = sandbox / planted.at;
  plant(planted, at);
  const struct stat before = statusOf(at);
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "line\r\n")});
  fs::permissions(device.device(), fs::perms::all);

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .user = kRunner});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  const std::string notice = std::string("Found ") + planted.notice + " at " + at.string() + "; it is left alone\n";
  if (*planted.notice != '\0') {
    EXPECT_EQ(program.stderrText(), notice);
  }
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\nline\r\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\r\n");
  for (const std::string name : {"cap.txt", "cap.BAK"}) EXPECT_EQ(statusOf(sandbox / name).st_mode & 07777, 0600u);
  const struct stat after = statusOf(at);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, kOtherUser);
  for (const auto& entry : fs::directory_iterator(sandbox.work())) {
    if (entry.path().filename() == "secret.txt" || !S_ISREG(statusOf(entry.path()).st_mode)) continue;
    EXPECT_EQ(FileBytes(entry.path()).find("only this user"), std::string::npos) << entry.path() << " holds it";
  }
}

// Where the lock name is taken, the lock goes to the state folder; the run's
// start-up tells of it once it reports its lock's places. The lab folder's
// cases are those where the kernel's protected_symlinks and protected_fifos,
// where they are on, would not help.
INSTANTIATE_TEST_SUITE_P(
    , SharedFolder,
    testing::Values(Planted{"LinkAsRecoveryFile", Folder::Sticky, "cap.txt.recovery", Kind::Link, "a symbolic link"},
                    Planted{"FifoAsRecoveryFile", Folder::Sticky, "cap.txt.recovery", Kind::Fifo, "a FIFO"},
                    Planted{"SocketAsRecoveryFile", Folder::Sticky, "cap.txt.recovery", Kind::Socket, "a socket"},
                    Planted{"OthersFileAsRecoveryFile", Folder::Sticky, "cap.txt.recovery", Kind::OthersFile,
                            "another user's file"},
                    Planted{"LinkAsFillingRecoveryFile", Folder::Sticky, "cap.txt.recovery.new", Kind::Link,
                            "a symbolic link"},
                    Planted{"FifoAsFillingRecoveryFile", Folder::Sticky, "cap.txt.recovery.new", Kind::Fifo, "a FIFO"},
                    Planted{"LinkAsRecord", Folder::Sticky, "cap.txt.recovery.length", Kind::Link, "a symbolic link"},
                    Planted{"LinkAsJournal", Folder::Sticky, "cap.txt.recovery.journal", Kind::Link, "a symbolic link"},
                    Planted{"FifoAsJournal", Folder::Sticky, "cap.txt.recovery.journal", Kind::Fifo, "a FIFO"},
                    Planted{"LinkAsLock", Folder::Sticky, "cap.txt.lock", Kind::Link, ""},
                    Planted{"FifoAsLock", Folder::Sticky, "cap.txt.lock", Kind::Fifo, ""},
                    Planted{"OthersFileAsLock", Folder::Sticky, "cap.txt.lock", Kind::OthersFile, ""},
                    Planted{"LabLinkAsRecoveryFile", Folder::Lab, "cap.txt.recovery", Kind::Link, "a symbolic link"},
                    Planted{"LabFifoAsFillingRecoveryFile", Folder::Lab, "cap.txt.recovery.new", Kind::Fifo, "a FIFO"},
                    Planted{"LabFifoAsLock", Folder::Lab, "cap.txt.lock", Kind::Fifo, ""}),
    [](const testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

class PlantedCaptureFileLink : public testing::TestWithParam<Folder> {};

// Another user made cap.txt a link to a file of the runner's: the run is
// refused at start-up, touching nothing, and the port is never opened.
TEST_P(PlantedCaptureFileLink, IsRefusedTouchingNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as another user, by number, needs root";
  Sandbox sandbox;
  share(sandbox, GetParam());
  const fs::path own = sandbox.root() / "own.txt";
  makePrivate(own, "own\n");
  fs::create_symlink(own, sandbox / "cap.txt");
  ASSERT_EQ(::lchown((sandbox / "cap.txt").c_str(), kOtherUser, kLabGroup), 0);
  DevSim device(sandbox, {"--count", "5", "--interval", "100"});
  fs::permissions(device.device(), fs::perms::all);

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .user = kRunner});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_NE(program.stderrText().find("Capture file cap.txt is a symbolic link that another user made in a shared "
                                      "folder (cap.txt); it is not followed"),
            std::string::npos)
      << program.stderrText();
  EXPECT_EQ(device.received(), "") << "the port was opened";
  EXPECT_EQ(FileBytes(own), "own\n");
  EXPECT_EQ(folderEntries(sandbox.work()), std::vector<std::string>{"cap.txt"});
  EXPECT_EQ(fs::symlink_status(sandbox / "cap.txt").type(), fs::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(, PlantedCaptureFileLink, testing::Values(Folder::Sticky, Folder::Lab),
                         [](const testing::TestParamInfo<Folder>& info) {
                           return std::string(info.param == Folder::Sticky ? "Sticky" : "Lab");
                         });

// Two users of a lab, both in its group, each with a state folder of their
// own. Nobody else.
const User kLabMate{kOtherUser, kOtherUser, {kLabGroup}};
constexpr uid_t kStranger = 12348;

// How the capture file's folder lets the lab in: as labs set them up (the
// group may add files, new ones take its group), or not at all, for a capture
// file the group may write.
enum class LabFolder { GroupWritable, TakesNoNewFile };

struct SecondRun {
  const char* name;
  LabFolder folder;
  bool existing;  // a capture file before the first run
  mode_t umask;   // both runs'
  bool sameUser;  // the first run's user again, with another state folder
};

void PrintTo(const SecondRun& run, std::ostream* out) { *out << run.name; }

// While it lives, the children this process starts get `mask`.
class Umask {
 public:
  explicit Umask(mode_t mask) : before_(::umask(mask)) {}
  ~Umask() { ::umask(before_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t before_;
};

void makeLabFolder(Sandbox& sandbox, LabFolder folder, bool existing, mode_t umask) {
  sandbox.openToEveryone();
  ASSERT_EQ(::chown(sandbox.work().c_str(), 0, kLabGroup), 0);
  ASSERT_EQ(::chmod(sandbox.work().c_str(), folder == LabFolder::GroupWritable ? 02775 : 0755), 0);
  if (!existing) return;
  // Made by the first user under the umask, or by whoever set up a folder that
  // takes no new file, for the group to write.
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const bool byRunner = folder == LabFolder::GroupWritable;
  ASSERT_EQ(::chown((sandbox / "cap.txt").c_str(), byRunner ? kRunner.uid : 0, kLabGroup), 0);
  ASSERT_EQ(::chmod((sandbox / "cap.txt").c_str(), byRunner ? 0666 & ~umask : 0660), 0);
}

class OneRunPerCaptureFile : public testing::TestWithParam<SecondRun> {};

// While a run captures, a second run on its capture file is refused before it
// opens its port, whoever started it; the first run's capture is whole.
TEST_P(OneRunPerCaptureFile, RefusesASecondRunOfAnyUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as two users, by number, needs root";
  const SecondRun& second = GetParam();
  Sandbox sandbox;
  makeLabFolder(sandbox, second.folder, second.existing, second.umask);
  const Umask mask(second.umask);
  const fs::path sent = sandbox.newLogPath("sent");
  DevSim firstDevice(sandbox, {"--count", "1000", "--interval", "20", "--sent", sent.string()});
  fs::permissions(firstDevice.device(), fs::perms::all);
  Program first(
      sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
      {.env = {{"OMVI_COM1", firstDevice.device()}, {"XDG_STATE_HOME", (sandbox.root() / "state-1").string()}},
       .user = kRunner});
  ASSERT_TRUE(waitUntil([&] { return firstDevice.received().starts_with(startSequence); }, 20s)) << first.stderrText();

  DevSim secondDevice(sandbox, {"--count", "5", "--interval", "20"});
  fs::permissions(secondDevice.device(), fs::perms::all);
  Program again(
      sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
      {.env = {{"OMVI_COM1", secondDevice.device()}, {"XDG_STATE_HOME", (sandbox.root() / "state-2").string()}},
       .user = second.sameUser ? kRunner : kLabMate});
  EXPECT_EQ(again.waitForExit(), exitedWithZero);
  EXPECT_NE(again.stderrText().find("Capture file cap.txt is in use by another run\n"), std::string::npos)
      << again.stderrText();
  EXPECT_EQ(secondDevice.received(), "") << "the second run opened its port";

  first.signal(SIGTERM);
  EXPECT_EQ(first.waitForExit(), exitedWithZero);
  firstDevice.waitForEnd();
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), (second.existing ? "old\r\n" : "") + FileBytes(sent));
  if (second.folder == LabFolder::GroupWritable) {
    EXPECT_EQ(first.stderrText(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    , OneRunPerCaptureFile,
    testing::Values(SecondRun{"NewFileUmask002", LabFolder::GroupWritable, false, 002, false},
                    SecondRun{"NewFileUmask022", LabFolder::GroupWritable, false, 022, false},
                    SecondRun{"ExistingFileUmask002", LabFolder::GroupWritable, true, 002, false},
                    SecondRun{"ExistingFileUmask022", LabFolder::GroupWritable, true, 022, false},
                    SecondRun{"FolderTakesNoNewFileUmask002", LabFolder::TakesNoNewFile, true, 002, false},
                    SecondRun{"FolderTakesNoNewFileUmask022", LabFolder::TakesNoNewFile, true, 022, false},
                    SecondRun{"SameUserTwoStateFolders", LabFolder::GroupWritable, false, 022, true},
                    SecondRun{"SameUserTwoStateFoldersFolderTakesNoNewFile", LabFolder::TakesNoNewFile, true, 022,
                              true}),
    [](const testing::TestParamInfo<SecondRun>& info) { return std::string(info.param.name); });

// The shared folder's lock name for a capture file: FNV-1a of its full name.
fs::path sharedLockName(const fs::path& captureFile) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : (fs::canonical(captureFile.parent_path()) / captureFile.filename()).string())
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "/tmp/omvi_32-%016llx.lock", static_cast<unsigned long long>(hash));
  return name;
}

// A file another user holds locked where a run's lock would go.
class HeldLockFile {
 public:
  HeldLockFile(const fs::path& path, uid_t owner, mode_t mode) : path_(path) {
    PutFileBytes(path, "");
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLockFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;

 private:
  fs::path path_;
  int fd_ = -1;
};

class LockPlantedInTheTemporaryFolder : public testing::TestWithParam<LabFolder> {};

// A user outside the lab holds the name the lock would have in /tmp: a run
// that can lock beside the capture file never looks at it as a run's, and one
// that cannot passes over it to the next name.
TEST_P(LockPlantedInTheTemporaryFolder, StopsNobody) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as another user, by number, needs root";
  Sandbox sandbox;
  makeLabFolder(sandbox, GetParam(), true, 002);
  const HeldLockFile planted(sharedLockName(sandbox / "cap.txt"), kStranger, 0644);
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "line\r\n")});
  fs::permissions(device.device(), fs::perms::all);

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .user = kRunner});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText().find("in use"), std::string::npos) << program.stderrText();
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\nline\r\n");
}

INSTANTIATE_TEST_SUITE_P(, LockPlantedInTheTemporaryFolder,
                         testing::Values(LabFolder::GroupWritable, LabFolder::TakesNoNewFile),
                         [](const testing::TestParamInfo<LabFolder>& info) {
                           return std::string(info.param == LabFolder::GroupWritable ? "GroupWritable"
                                                                                     : "TakesNoNewFile");
                         });

}  // namespace
}  // namespace e2e
