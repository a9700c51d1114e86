/*
 * Checks how temporary files are named and which leftovers a later run clears away. A name carries
 * the capture file's own name and a random suffix, and that name alone ties a leftover to its
 * file. A lock on the file tells a live run's temporary file from a dead one's, so the removal
 * test holds one such lock itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "TempFolder.h"
#include "capture/CaptureFile.h"
#include "system/TemporaryName.h"

namespace fs = std::filesystem;
using file_system::IsTemporaryNameOf;
using file_system::TemporaryName;
using file_system::TemporarySuffix;

namespace {

TEST(TemporaryName, NamesItsFileAndNoOther) {
  const std::string suffix = TemporarySuffix();
  EXPECT_EQ(TemporaryName("cap.txt", suffix), ".cap.txt.omvi_32-" + suffix);
  EXPECT_TRUE(IsTemporaryNameOf(TemporaryName("cap.txt", suffix), "cap.txt"));
  EXPECT_NE(TemporarySuffix(), suffix);

  // Among these are suffixes of 3, 7 and 6 characters with a dot; only 6 without one will do.
  for (const std::string other :
       {".cap.txt.omvi_32-ABC", ".cap.txt.omvi_32-ABCDEFG", ".cap.txt.omvi_32-ABC.EF", "cap.txt.omvi_32-ABCDEF",
        ".cap.txt.omvi_33-ABCDEF", ".cap.txt", "cap.txt", ".cap.txt.omvi_32-ABCDEF.omvi_32-ABCDEF"})
    EXPECT_FALSE(IsTemporaryNameOf(other, "cap.txt")) << other;
  EXPECT_FALSE(IsTemporaryNameOf(TemporaryName("cap.txt", "ABCDEF"), "cap.tx"));
  EXPECT_FALSE(IsTemporaryNameOf(TemporaryName("cap.txt", "ABCDEF"), "ap.txt"));

  // A name too long for the system is cut, and still recognised.
  const std::string longName(250, 'n');
  // Uncut it would be 266 bytes: a dot, 250 for the name, 9 for ".omvi_32-" and 6 for the suffix.
  EXPECT_LE(TemporaryName(longName, suffix).size(), 255u);
  EXPECT_TRUE(IsTemporaryNameOf(TemporaryName(longName, suffix), longName));
}

using TemporaryFilesTest = TempFolderTest;

// A run that is alive holds its temporary file locked, as the write does.
class LiveRun {
 public:
  // The file must exist already. The lock is tried without waiting, so a clash fails the test
  // instead of hanging it.
  explicit LiveRun(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~LiveRun() { ::close(fd_); }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

 private:
  int fd_;
};

TEST_F(TemporaryFilesTest, OnlyLeftoversOfThisCaptureFileAreRemoved) {
  fs::create_directory("data");
  // Leftovers of the text are looked for beside the link's target under its name, real.txt, those
  // of the backup beside the link as cap.BAK.
  fs::create_symlink("data/real.txt", "cap.txt");
  for (const std::string name : {".real.txt.omvi_32-ABCDEF", ".real.txt.omvi_32-LIVE01", ".other.txt.omvi_32-ABCDEF",
                                 ".real.txt.omvi_32-AB", "real.txt"})
    PutFileBytes("data/" + name, "text");
  // A folder whose name fits the pattern must survive, with what it holds.
  fs::create_directories("data/.real.txt.omvi_32-DIR001/inner");
  PutFileBytes(".cap.BAK.omvi_32-XYZ123", "backup copy cut short");
  PutFileBytes(".other.BAK.omvi_32-XYZ123", "another file's");
  const LiveRun live(folder_ / "data/.real.txt.omvi_32-LIVE01");

  RemoveLeftoverTemporaryFiles("cap.txt");

  // Of the names in data only .real.txt.omvi_32-ABCDEF is gone.
  EXPECT_EQ(Entries("data"), (std::set<std::string>{".real.txt.omvi_32-LIVE01", ".other.txt.omvi_32-ABCDEF",
                                                    ".real.txt.omvi_32-AB", ".real.txt.omvi_32-DIR001", "real.txt"}));
  EXPECT_EQ(Entries("."), (std::set<std::string>{".other.BAK.omvi_32-XYZ123", "cap.txt", "data"}));
}

}  // namespace
