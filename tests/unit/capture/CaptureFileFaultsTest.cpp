/*
 * Checks how loading and writing a capture file end when the system refuses them: missing
 * permissions, a read-only folder, a read-only file system, a full disk. Each case first prepares
 * files and modes, then holds an OrdinaryUser where permission bits have to count, since root
 * passes over them. The refused writes go through ExpectRefused, which also compares the folder
 * before and after. Cases that mount a file system skip themselves when the mount fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "capture/CaptureFile.h"

namespace fs = std::filesystem;

namespace {

using CaptureFileFaultsTest = TempFolderTest;

TEST_F(CaptureFileFaultsTest, AFileThatCannotBeOpenedIsReportedAndLeftAlone) {
  PutFileBytes("cap.txt", "old");
  fs::permissions("cap.txt", fs::perms::none);
  {
    OrdinaryUser user;
    // Existence and readability are separate answers: a file that cannot be read still counts as
    // there, so a run meets the error instead of starting as if no capture existed.
    EXPECT_TRUE(CaptureFileExists("cap.txt"));
    EXPECT_EQ(ErrorOf([] { CaptureFileReader{"cap.txt"}; }), CannotOpenMessage("cap.txt"));
  }
  fs::permissions("cap.txt", fs::perms::owner_read);
  EXPECT_EQ(FileBytes("cap.txt"), "old");
}

TEST_F(CaptureFileFaultsTest, AReadOnlyFileIsNotWrittenOver) {
  PutFileBytes("cap.txt", "old");
  GiveToOrdinaryUser("cap.txt");
  fs::permissions("cap.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  OrdinaryUser user;
  ExpectRefused("cap.txt", "Datei cap.txt kann nicht erstellt werden", folder_);
}

void MakeReadOnlyFolder(const fs::path& folder) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Its writable file is written in place; a new file cannot be made there.
TEST_F(CaptureFileFaultsTest, AReadOnlyFolderTakesNoNewFile) {
  fs::create_directory("ro");
  PutFileBytes("ro/cap.txt", "a longer earlier text");
  fs::permissions("ro/cap.txt", fs::perms::all);
  MakeReadOnlyFolder("ro");
  OrdinaryUser user;
  ExpectRefused("ro/new.txt", "Datei ro/new.txt kann nicht erstellt werden", folder_ / "ro");

  // The 3 bytes go over an earlier text of 21, so reading back exactly "new" shows that the
  // in-place write also cuts off the old tail.
  WriteCaptureFile("ro/cap.txt", "new");

  EXPECT_EQ(FileBytes("ro/cap.txt"), "new");
  EXPECT_EQ(Entries("ro"), std::set<std::string>{"cap.txt"});
}

TEST_F(CaptureFileFaultsTest, AFullDiskStopsAnInPlaceWriteBeforeItTouchesTheFile) {
  if (!MountTmpfs("small", "size=64k")) GTEST_SKIP() << "mounting a small file system needs root";
  PutFileBytes("small/cap.txt", "old\r\n");
  GiveToOrdinaryUser("small/cap.txt");
  // With no new file possible here, the write has to go in place. ExpectRefused writes 200000
  // bytes into 65536, and the old 5 bytes survive only if the lack of room is noticed before the
  // file is cut.
  MakeReadOnlyFolder("small");
  OrdinaryUser user;
  ExpectRefused("small/cap.txt", "Stream-Write-Fehler", folder_ / "small");
}

TEST_F(CaptureFileFaultsTest, AReadOnlyFileSystemTakesNoFile) {
  if (!MountTmpfs("ro", "size=1m")) GTEST_SKIP() << "mounting a read-only file system needs root";
  PutFileBytes("ro/cap.txt", "old");
  ASSERT_TRUE(RemountReadOnly("ro"));
  ExpectRefused("ro/cap.txt", "Datei ro/cap.txt kann nicht erstellt werden", folder_ / "ro");
  ExpectRefused("ro/new.txt", "Datei ro/new.txt kann nicht erstellt werden", folder_ / "ro");
}

TEST_F(CaptureFileFaultsTest, AFullDiskStopsTheWriteAndKeepsTheEarlierFile) {
  if (!MountTmpfs("small", "size=64k")) GTEST_SKIP() << "mounting a small file system needs root";
  PutFileBytes("small/cap.txt", "old\r\n");
  ExpectRefused("small/cap.txt", "Stream-Write-Fehler", folder_ / "small");
  // No earlier file exists under this name, so a partly written one left behind would show up as
  // an extra entry.
  ExpectRefused("small/new.txt", "Stream-Write-Fehler", folder_ / "small");
}

}  // namespace
