// The capture file on POSIX: modes and owners, symbolic links, a backup copy
// across file systems. The cases both systems share: CaptureFileCasesTest.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"
#include "capture/CaptureFile.h"
#include "system/FileMove.h"

namespace fs = std::filesystem;

namespace {

using CaptureFileTest = TempFolderTest;

TEST_F(CaptureFileTest, WriteKeepsTheModeAndOwnerOfAnExistingFile) {
  PutFileBytes("cap.txt", "old");
  fs::permissions("cap.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The owner is changed before the first stat, so the comparison below is against an owner that
  // the write has to carry over to the new file.
  GiveToOrdinaryUser("cap.txt");
  struct stat before;
  ASSERT_EQ(::stat("cap.txt", &before), 0);

  WriteCaptureFile("cap.txt", "new");

  struct stat after;
  ASSERT_EQ(::stat("cap.txt", &after), 0);
  EXPECT_EQ(FileBytes("cap.txt"), "new");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // A different inode means the old file was replaced, not rewritten, so its mode 0640 and its
  // owner had to be set on the new one.
  EXPECT_NE(after.st_ino, before.st_ino) << "written through a new file";
}

// A move that fails says which move and why, for the recovery's notices.
TEST_F(CaptureFileTest, AFailedMoveNamesBothFilesAndTheSystemsReason) {
  PutFileBytes("taken", "there");
  PutFileBytes("from", "text");
  const struct {
    const char* from;
    const char* to;
    const char* help;
  } cases[] = {
      {"missing", "to", "cannot move missing to to: No such file or directory"},
      {"from", "taken", "cannot move from to taken: File exists"},
      {"from", "nowhere/to", "cannot move from to nowhere/to: No such file or directory"},
  };
  for (const auto& c : cases) {
    // MoveNoReplace returns its failure instead of throwing. An existing target is such a failure,
    // and both files must still hold their own text after all the cases.
    const std::optional<Failure> failure = file_system::MoveNoReplace(c.from, c.to);
    ASSERT_TRUE(failure) << c.from << " to " << c.to;
    EXPECT_EQ(failure->kind, FailureKind::Move);
    EXPECT_EQ(failure->Help(), c.help);
  }
  EXPECT_EQ(FileBytes("from"), "text");
  EXPECT_EQ(FileBytes("taken"), "there");
}

TEST_F(CaptureFileTest, ANewFileGetsTheModeAPlainCreateGives) {
  // 0666 without the mask's bits gives 0644 for 022, 0640 for 027 and 0666 for 0. The mask's
  // decimal value goes into the name (cap18.txt, cap23.txt, cap0.txt), so each write makes a new
  // file.
  for (const mode_t mask : {022, 027, 0}) {
    // The mask belongs to the whole process, so it is put back straight after the write, before an
    // assertion can leave the test.
    const mode_t previous = ::umask(mask);
    const std::string name = "cap" + std::to_string(mask) + ".txt";
    WriteCaptureFile(name, "text");
    ::umask(previous);
    struct stat status;
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask) << "umask " << mask;
  }
}

TEST_F(CaptureFileTest, ASymbolicLinkStaysALinkThroughBackupAndWrite) {
  fs::create_directory("data");
  PutFileBytes("data/real.txt", "old");
  // A relative target counts from the link's own folder: cap.txt leads to data/link, and that to
  // data/real.txt. The write has to follow both links.
  fs::create_symlink("real.txt", "data/link");
  fs::create_symlink("data/link", "cap.txt");

  MoveToBackup("cap.txt");
  EXPECT_EQ(FileBytes("cap.BAK"), "old");
  EXPECT_FALSE(fs::is_symlink("cap.BAK"));
  WriteCaptureFile("cap.txt", "new");

  EXPECT_TRUE(fs::is_symlink("cap.txt"));
  EXPECT_EQ(FileBytes("data/real.txt"), "new");
  EXPECT_EQ(FileBytes("cap.BAK"), "old");
  // The two names alone show that no temporary file stays beside the real one.
  EXPECT_EQ(Entries("data"), (std::set<std::string>{"link", "real.txt"}));

  // A link whose file is missing gets that file made.
  fs::remove("data/real.txt");
  WriteCaptureFile("cap.txt", "made");
  EXPECT_EQ(FileBytes("data/real.txt"), "made");
}

TEST_F(CaptureFileTest, MoveToAnotherFileSystemCopiesAndNeverReplaces) {
  if (!MountTmpfs("other", "size=1m")) GTEST_SKIP() << "mounting a second file system needs root";
  PutFileBytes("other/cap.txt", "first");
  fs::permissions("other/cap.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct stat before;
  ASSERT_EQ(::stat("other/cap.txt", &before), 0);

  // The backup goes by bare name into the current folder, which is on another file system. A
  // rename cannot cross that border, so the content is copied with its mode and modification time,
  // and the source then removed.
  MoveToBackup("other/cap.txt");

  EXPECT_FALSE(fs::exists("other/cap.txt"));
  EXPECT_EQ(FileBytes("cap.BAK"), "first");
  struct stat after;
  ASSERT_EQ(::stat("cap.BAK", &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  PutFileBytes("other/cap.txt", "second");
  // cap.BAK is already there, so this move changes nothing: the backup keeps the oldest state and
  // the newer file stays where it is.
  MoveToBackup("other/cap.txt");
  EXPECT_EQ(FileBytes("cap.BAK"), "first");
  EXPECT_EQ(FileBytes("other/cap.txt"), "second");
  EXPECT_EQ(Entries(folder_), (std::set<std::string>{"cap.BAK", "other"}));
}

}  // namespace
