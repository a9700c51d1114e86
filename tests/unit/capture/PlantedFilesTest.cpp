// Names beside the capture file and lock places that someone else put there:
// the start of a run leaves each alone, says so, never waits on it and never
// reads what a link leads to; and one run per capture file holds even where
// no lock file can be made beside it or in the state folder.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "capture/EarlierRuns.h"
#include "capture/RecoveryPlaces.h"
#include "system/OwnFiles.h"
#include "system/Paths.h"

namespace {

namespace fs = std::filesystem;

// Another user of a shared folder, by number: no account is needed.
constexpr uid_t kOtherUser = 12346;

enum class Kind { Link, Fifo, Socket, OthersFile };

// Puts a `kind` at `path`; false when this process may not (another user's
// file needs root).
bool Plant(Kind kind, const fs::path& path) {
  switch (kind) {
    case Kind::Link: return ::symlink("secret.txt", path.c_str()) == 0;
    case Kind::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Kind::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      path.string().copy(address.sun_path, sizeof address.sun_path - 1);
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Kind::OthersFile:
      PutFileBytes(path, "another user's\n");
      return ::geteuid() == 0 && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
  }
  return false;
}

struct Sighting {
  ino_t inode;
  mode_t type;
  bool operator==(const Sighting&) const = default;
};

Sighting Sight(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return {status.st_ino, static_cast<mode_t>(status.st_mode & S_IFMT)};
}

std::string Described(Kind kind) {
  switch (kind) {
    case Kind::Link: return "a symbolic link";
    case Kind::Fifo: return "a FIFO";
    case Kind::Socket: return "a socket";
    case Kind::OthersFile: return "another user's file";
  }
  return "";
}

struct Case {
  const char* name;
  const char* at;  // beside cap.txt
  Kind kind;
};

void PrintTo(const Case& planted, std::ostream* out) { *out << planted.name; }

class PlantedBeside : public TempFolderTest, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    // A planted FIFO that the run opened for waiting would hold it for ever.
    ::alarm(60);
  }
  void TearDown() override {
    ::alarm(0);
    ::unsetenv("XDG_STATE_HOME");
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

  std::unique_ptr<RunLock> lock;
  std::vector<std::string> recoveryNames;
  std::vector<std::string> notices;
  const std::string refusal =
      ClaimCaptureFile("cap.txt", lock, recoveryNames, [&](const std::string& text) { notices.push_back(text); });

  EXPECT_EQ(refusal, "");
  EXPECT_TRUE(lock) << "the lock is taken in the state folder";
  EXPECT_EQ(notices,
            std::vector<std::string>{"Found " + Described(planted.kind) + " at " + at.string() + "; it is left alone"});
  EXPECT_EQ(Sight(at), before) << "the planted name is untouched";
  EXPECT_EQ(FileBytes("cap.txt"), "old\n") << "nothing a link leads to is copied in";
  const auto places = RecoveryPlaces(ResolvePath("cap.txt").path);
  const bool besideUsable = std::string(planted.at) == "cap.txt.lock";
  EXPECT_EQ(recoveryNames.size(), besideUsable ? 2u : 1u);
  EXPECT_EQ(recoveryNames.back(), places[1].recoveryFile) << "the state folder keeps the recovery file";
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  static const std::vector<std::pair<std::string, const char*>> names = {{"Recovery", "cap.txt.recovery"},
                                                                         {"Filling", "cap.txt.recovery.new"},
                                                                         {"Record", "cap.txt.recovery.length"},
                                                                         {"Lock", "cap.txt.lock"}};
  static const std::vector<std::pair<std::string, Kind>> kinds = {
      {"Link", Kind::Link}, {"Fifo", Kind::Fifo}, {"Socket", Kind::Socket}, {"OthersFile", Kind::OthersFile}};
  static std::vector<std::string> labels;
  labels.reserve(names.size() * kinds.size());
  for (const auto& [nameLabel, name] : names)
    for (const auto& [kindLabel, kind] : kinds) {
      labels.push_back(kindLabel + "As" + nameLabel);
      cases.push_back({labels.back().c_str(), name, kind});
    }
  return cases;
}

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
  std::unique_ptr<RunLock> lock;
  std::vector<std::string> recoveryNames;
  std::vector<std::string> notices;
  EXPECT_EQ(ClaimCaptureFile("shared/planted.txt", lock, recoveryNames,
                             [&](const std::string& text) { notices.push_back(text); }),
            "Capture file shared/planted.txt is a symbolic link that another user made in a shared folder "
            "(shared/planted.txt); it is not followed");
  EXPECT_FALSE(lock);
  EXPECT_EQ(Entries("shared"), (std::set<std::string>{"mine.txt", "planted.txt"}));
  EXPECT_EQ(Entries("."), (std::set<std::string>{"secret.txt", "shared"}));

  // The same link in a folder only its owner writes is the owner's business.
  ::chmod("shared", 0755);
  EXPECT_EQ(file_system::ForeignLink("shared/planted.txt"), "");
}

class LockNowhereElse : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // No state folder, and a capture file name too long for ".lock".
    for (const char* name : {"XDG_STATE_HOME", "HOME", "XDG_RUNTIME_DIR"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    fs::create_directory("run");
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    captureFile_ = std::string(252, 'c');
    PutFileBytes(captureFile_, "old\n");
    places_ = RecoveryPlaces(ResolvePath(captureFile_).path);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    for (const RecoveryPlace& place : places_)
      if (place.lockFile.starts_with("/tmp/")) ::unlink(place.lockFile.c_str());
    TempFolderTest::TearDown();
  }

  std::string Claim(std::unique_ptr<RunLock>& lock, std::vector<std::string>* notices = nullptr) {
    std::vector<std::string> names;
    return ClaimCaptureFile(captureFile_, lock, names, [&](const std::string& text) {
      if (notices) notices->push_back(text);
    });
  }

  std::string captureFile_;
  std::vector<RecoveryPlace> places_;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LockNowhereElse, TheRuntimeFolderHoldsItAndASecondRunIsRefused) {
  std::unique_ptr<RunLock> first;
  ASSERT_EQ(Claim(first), "");
  ASSERT_TRUE(first);
  ASSERT_EQ(places_[1].recoveryFile, "") << "no state folder: the next place is the lock's alone";
  EXPECT_TRUE(fs::exists(places_[1].lockFile));
  EXPECT_TRUE(places_[1].lockFile.starts_with((folder_ / "run/omvi_32-").string()));

  std::unique_ptr<RunLock> second;
  EXPECT_EQ(Claim(second), "Capture file " + captureFile_ + " is in use by another run");
  EXPECT_FALSE(second);
  first.reset();
  EXPECT_EQ(Claim(second), "");
  EXPECT_TRUE(second);
}

TEST_F(LockNowhereElse, APlantedNameIsPassedOverAndEveryNameTakenRefusesTheRun) {
  ASSERT_TRUE(Plant(Kind::Fifo, places_[1].lockFile));
  std::unique_ptr<RunLock> lock;
  std::vector<std::string> notices;
  ASSERT_EQ(Claim(lock, &notices), "");
  EXPECT_EQ(notices, std::vector<std::string>{"Found a FIFO at " + places_[1].lockFile + "; it is left alone"});
  EXPECT_TRUE(fs::exists(places_[2].lockFile)) << "the next name takes the lock";
  lock.reset();

  for (std::size_t n = 2; n < places_.size(); ++n) ASSERT_TRUE(Plant(Kind::Fifo, places_[n].lockFile));
  const std::set<std::string> before = Entries(".");
  EXPECT_EQ(Claim(lock),
            "Capture file " + captureFile_ +
                " cannot be locked against a second run: no lock file can be made beside it, in the state folder or "
                "in a temporary folder");
  EXPECT_FALSE(lock);
  EXPECT_EQ(Entries("."), before);
  EXPECT_EQ(FileBytes(captureFile_), "old\n");
}

}  // namespace
