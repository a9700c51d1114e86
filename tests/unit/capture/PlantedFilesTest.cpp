// Names beside the capture file and lock places that someone else put there:
// the start of a run leaves each alone, says so, never waits on it and never
// reads what a link leads to; another user's lock refuses a run only when
// that user may write the capture file; and one run per capture file holds
// even where no lock file can be made beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "capture/CaptureClaim.h"
#include "capture/RecoveryPlaces.h"
#include "system/OwnFiles.h"
#include "system/Paths.h"

namespace {

namespace fs = std::filesystem;

// Another user of a shared folder, by number: no account is needed.
constexpr uid_t kOtherUser = 12346;

// Each kind has its own branch in Plant and its own wording in Described; a new one needs both and
// a row in Cases.
enum class Kind { Link, Fifo, Socket, OthersFile };

// Puts a `kind` at `path`; false when this process may not (another user's
// file needs root).
bool Plant(Kind kind, const fs::path& path) {
  switch (kind) {
    // The target is relative, so it is looked up from the link's own folder: a link in the test
    // folder leads to the test's secret.txt.
    case Kind::Link: return ::symlink("secret.txt", path.c_str()) == 0;
    case Kind::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Kind::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // One byte less than the array is copied, so the last zero byte of the cleared address still
      // ends the path.
      path.string().copy(address.sun_path, sizeof address.sun_path - 1);
      // Binding is what creates the name in the folder. The name stays after the descriptor is
      // closed, so no process listens behind it.
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Kind::OthersFile:
      // The file is made first and given away after. Without root the chown is not tried and false
      // is returned, though the file stays behind as this user's own.
      PutFileBytes(path, "another user's\n");
      return ::geteuid() == 0 && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
  }
  return false;
}

// Inode and type together tell whether a name still stands for the same object. Contents are not
// part of it.
struct Sighting {
  ino_t inode;
  mode_t type;
  bool operator==(const Sighting&) const = default;
};

// Uses lstat, so that a planted link is looked at itself rather than the secret.txt it leads to.
Sighting Sight(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  // The mask drops the permission bits and keeps only the file type.
  return {status.st_ino, static_cast<mode_t>(status.st_mode & S_IFMT)};
}

// The wording has to match the run's notice to the letter, because the test compares the whole
// sentence.
std::string Described(Kind kind) {
  switch (kind) {
    case Kind::Link: return "a symbolic link";
    case Kind::Fifo: return "a FIFO";
    case Kind::Socket: return "a socket";
    case Kind::OthersFile: return "another user's file";
  }
  return "";
}

// The strings are only pointed to, so whoever builds a case must keep them alive for as long as
// the tests run.
struct Case {
  const char* name;
  const char* at;  // beside cap.txt
  Kind kind;
};

// GoogleTest finds this by its name and then prints the label instead of the raw bytes of the
// struct.
void PrintTo(const Case& planted, std::ostream* out) { *out << planted.name; }

class PlantedBeside : public TempFolderTest, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    // The base comes first because it sets up folder_, from which the state folder's path is
    // built.
    TempFolderTest::SetUp();
    ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    // A planted FIFO that the run opened for waiting would hold it for ever.
    ::alarm(60);
  }
  void TearDown() override {
    ::alarm(0);
    ::unsetenv("XDG_STATE_HOME");
    // The alarm is cancelled before this, or it would later end the whole test process in the
    // middle of another test.
    TempFolderTest::TearDown();
  }
};

TEST_P(PlantedBeside, IsLeftAloneAndTheRunGoesOnElsewhere) {
  const Case& planted = GetParam();
  PutFileBytes("secret.txt", "what only this user may read\n");
  PutFileBytes("cap.txt", "old\n");
  const fs::path at = folder_ / planted.at;
  if (!Plant(planted.kind, at)) GTEST_SKIP() << "another user's file can be planted only by root";
  const Sighting before = Sight(at);

  std::vector<std::string> notices;
  const CaptureClaim claim = ClaimCaptureFile("cap.txt", [&](const std::string& text) { notices.push_back(text); });

  EXPECT_EQ(claim.refusal, "");
  EXPECT_TRUE(claim.lock) << "the lock is taken in the shared folder";
  EXPECT_EQ(notices,
            std::vector<std::string>{"Found " + Described(planted.kind) + " at " + at.string() + "; it is left alone"});
  EXPECT_EQ(Sight(at), before) << "the planted name is untouched";
  EXPECT_EQ(FileBytes("cap.txt"), "old\n") << "nothing a link leads to is copied in";
  const auto places = RecoveryPlaces(ResolvePath("cap.txt").path);
  const bool besideUsable = std::string(planted.at) == "cap.txt.lock";
  EXPECT_EQ(claim.recoveryNames.size(), besideUsable ? 2u : 1u);
  EXPECT_EQ(claim.recoveryNames.back(), places[1].recoveryFile) << "the state folder keeps the recovery file";
}

// Crosses 4 names with 4 kinds into 16 cases, labelled like LinkAsRecovery or FifoAsLock.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  static const std::vector<std::pair<std::string, const char*>> names = {{"Recovery", "cap.txt.recovery"},
                                                                         {"Filling", "cap.txt.recovery.new"},
                                                                         {"Record", "cap.txt.recovery.length"},
                                                                         {"Lock", "cap.txt.lock"}};
  static const std::vector<std::pair<std::string, Kind>> kinds = {
      {"Link", Kind::Link}, {"Fifo", Kind::Fifo}, {"Socket", Kind::Socket}, {"OthersFile", Kind::OthersFile}};
  // Static, because the cases keep pointers into these strings after the function has returned.
  static std::vector<std::string> labels;
  // Room for all 16 labels is made at once: a vector that grew midway would move its strings and
  // could leave earlier c_str() pointers dangling.
  labels.reserve(names.size() * kinds.size());
  for (const auto& [nameLabel, name] : names)
    for (const auto& [kindLabel, kind] : kinds) {
      labels.push_back(kindLabel + "As" + nameLabel);
      cases.push_back({labels.back().c_str(), name, kind});
    }
  return cases;
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(, PlantedBeside, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A capture file that is a link: trusted when the user or the folder's owner
// made it, refused when another user planted it in a folder others may write.
TEST_F(TempFolderTest, ALinkAnotherUserPlantedAsTheCaptureFileIsRefusedUntouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can be made only by root";
  PutFileBytes("secret.txt", "what only this user may read\n");
  fs::create_directory("shared");
  ::chmod("shared", 01777);
  ASSERT_EQ(::symlink("../secret.txt", "shared/mine.txt"), 0);
  ASSERT_EQ(::symlink("../secret.txt", "shared/planted.txt"), 0);
  ASSERT_EQ(::lchown("shared/planted.txt", kOtherUser, kOtherUser), 0);

  EXPECT_EQ(file_system::ForeignLink("shared/mine.txt"), "");
  const CaptureClaim claim = ClaimCaptureFile("shared/planted.txt", {});
  EXPECT_EQ(claim.refusal,
            "Capture file shared/planted.txt is a symbolic link that another user made in a shared folder "
            "(shared/planted.txt); it is not followed");
  EXPECT_FALSE(claim.lock);
  EXPECT_EQ(Entries("shared"), (std::set<std::string>{"mine.txt", "planted.txt"}));
  EXPECT_EQ(Entries("."), (std::set<std::string>{"secret.txt", "shared"}));

  // The same link in a folder only its owner writes is the owner's business.
  ::chmod("shared", 0755);
  EXPECT_EQ(file_system::ForeignLink("shared/planted.txt"), "");
}

// A lock file of another user's where this user's run would put its own:
// it refuses the run only when its owner may write the capture file, and one
// that cannot be tested then names its owner.
struct OthersLock {
  const char* name;
  mode_t folderMode;  // of shared/, root's
  bool captureFile;   // shared/cap.txt, this user's, 0600
  bool inTheSharedFolder;
  mode_t lockMode;
  bool held;
  enum { Refused, Untestable, PassedOver, Ignored } outcome;
};

void PrintTo(const OthersLock& lock, std::ostream* out) { *out << lock.name; }

class AnotherUsersLock : public TempFolderTest, public testing::WithParamInterface<OthersLock> {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
  }
  void TearDown() override {
    if (held_ >= 0) ::close(held_);
    if (!lockFile_.empty()) ::unlink(lockFile_.c_str());
    ::unsetenv("XDG_STATE_HOME");
    TempFolderTest::TearDown();
  }
  int held_ = -1;
  std::string lockFile_;
};

TEST_P(AnotherUsersLock, RefusesOnlyWhenItsOwnerMayWriteTheCaptureFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's lock file can be made only by root";
  const OthersLock& c = GetParam();
  fs::create_directory("shared");
  ASSERT_EQ(::chmod("shared", c.folderMode), 0);
  if (c.captureFile) {
    PutFileBytes("shared/cap.txt", "old\n");
    GiveToOrdinaryUser("shared/cap.txt");
    ASSERT_EQ(::chmod("shared/cap.txt", 0600), 0);
  }
  const auto locks = LockPlaces(ResolvePath("shared/cap.txt").path);
  lockFile_ = c.inTheSharedFolder ? locks[1] : locks[0];
  PutFileBytes(lockFile_, "");
  ASSERT_EQ(::chown(lockFile_.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(lockFile_.c_str(), c.lockMode), 0);
  if (c.held) {
    held_ = ::open(lockFile_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
  }

  std::vector<std::string> notices;
  CaptureClaim claim;
  {
    const OrdinaryUser user;
    claim = ClaimCaptureFile("shared/cap.txt", [&](const std::string& text) { notices.push_back(text); });
  }

  const std::string passedOver = "Found another user's file at " + lockFile_ + "; it is left alone";
  switch (c.outcome) {
    case OthersLock::Refused: EXPECT_EQ(claim.refusal, "Capture file shared/cap.txt is in use by another run"); break;
    case OthersLock::Untestable:
      EXPECT_EQ(claim.refusal, "Capture file shared/cap.txt may be in use by another run: its lock file " + lockFile_ +
                                   " belongs to user " + std::to_string(kOtherUser) + " and cannot be read");
      break;
    case OthersLock::PassedOver:
      EXPECT_EQ(claim.refusal, "");
      EXPECT_EQ(notices, std::vector<std::string>{passedOver});
      EXPECT_EQ(claim.lock ? claim.lock->Name() : "", c.inTheSharedFolder ? locks[2] : locks[1]);
      break;
    case OthersLock::Ignored:
      EXPECT_EQ(claim.refusal, "");
      EXPECT_EQ(notices, std::vector<std::string>{});
      EXPECT_EQ(claim.lock ? claim.lock->Name() : "", locks[0]);
      break;
  }
  EXPECT_EQ(claim.refusal.empty(), static_cast<bool>(claim.lock));
  EXPECT_EQ(Sight(lockFile_).type, static_cast<mode_t>(S_IFREG)) << "the other user's file stays";
}

INSTANTIATE_TEST_SUITE_P(
    , AnotherUsersLock,
    testing::Values(
        // Anyone may make shared/cap.txt: a run of theirs holds it.
        OthersLock{"HeldWhereTheOwnerMayMakeTheCaptureFile", 0777, false, false, 0644, true, OthersLock::Refused},
        OthersLock{"UnreadableWhereTheOwnerMayMakeTheCaptureFile", 0777, false, false, 0600, false,
                   OthersLock::Untestable},
        // In a sticky folder only this user may change their capture file.
        OthersLock{"HeldInAStickyFolder", 01777, true, false, 0644, true, OthersLock::PassedOver},
        OthersLock{"UnreadableInAStickyFolder", 01777, true, false, 0600, false, OthersLock::PassedOver},
        OthersLock{"LeftBehindInAStickyFolder", 01777, true, false, 0644, false, OthersLock::PassedOver},
        // The shared folder's name, held by a user who may not write the
        // capture file, or who may and found no room beside it.
        OthersLock{"HeldInTheSharedFolderByAStranger", 01777, true, true, 0644, true, OthersLock::Ignored},
        OthersLock{"UnreadableInTheSharedFolderByAStranger", 01777, true, true, 0600, false, OthersLock::Ignored},
        OthersLock{"HeldInTheSharedFolderByAStrangerWhereNoLockFitsBeside", 0755, true, true, 0644, true,
                   OthersLock::PassedOver},
        OthersLock{"HeldInTheSharedFolderByAUserWhoMayWrite", 0777, false, true, 0644, true, OthersLock::Refused}),
    [](const testing::TestParamInfo<OthersLock>& info) { return std::string(info.param.name); });

// A capture file name too long for ".lock" beside it: the lock goes to the
// shared folder, where every user's run looks.
class LockNowhereElse : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    captureFile_ = std::string(252, 'c');
    PutFileBytes(captureFile_, "old\n");
    locks_ = LockPlaces(ResolvePath(captureFile_).path);
  }
  void TearDown() override {
    for (const std::string& lock : locks_)
      if (lock.starts_with("/tmp/")) ::unlink(lock.c_str());
    TempFolderTest::TearDown();
  }

  CaptureClaim Claim(std::vector<std::string>* notices = nullptr) {
    return ClaimCaptureFile(captureFile_, [&](const std::string& text) {
      if (notices) notices->push_back(text);
    });
  }

  std::string captureFile_;
  std::vector<std::string> locks_;
};

TEST_F(LockNowhereElse, TheSharedFolderHoldsItAndASecondRunIsRefused) {
  CaptureClaim first = Claim();
  ASSERT_EQ(first.refusal, "");
  ASSERT_TRUE(first.lock);
  EXPECT_EQ(first.lock->Name(), locks_[1]);
  EXPECT_TRUE(locks_[1].starts_with("/tmp/omvi_32-"));
  EXPECT_TRUE(fs::exists(locks_[1]));

  EXPECT_EQ(Claim().refusal, "Capture file " + captureFile_ + " is in use by another run");
  first.lock.reset();
  EXPECT_TRUE(Claim().lock);
}

TEST_F(LockNowhereElse, APlantedNameIsPassedOverAndEveryNameTakenRefusesTheRun) {
  ASSERT_TRUE(Plant(Kind::Fifo, locks_[1]));
  std::vector<std::string> notices;
  CaptureClaim claim = Claim(&notices);
  ASSERT_EQ(claim.refusal, "");
  EXPECT_EQ(notices, std::vector<std::string>{"Found a FIFO at " + locks_[1] + "; it is left alone"});
  EXPECT_TRUE(fs::exists(locks_[2])) << "the next name takes the lock";
  claim.lock.reset();

  for (std::size_t n = 2; n < locks_.size(); ++n) ASSERT_TRUE(Plant(Kind::Fifo, locks_[n]));
  const std::set<std::string> before = Entries(".");
  claim = Claim();
  EXPECT_EQ(claim.refusal, "Capture file " + captureFile_ +
                               " cannot be locked against a second run: no lock file can be made beside it or in the "
                               "shared folder /tmp");
  EXPECT_FALSE(claim.lock);
  EXPECT_EQ(Entries("."), before);
  EXPECT_EQ(FileBytes(captureFile_), "old\n");
}

}  // namespace
