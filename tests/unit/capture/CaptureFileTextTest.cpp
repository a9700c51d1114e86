/*
 * Checks how a backup name is derived from a capture file's name, as pure text with no file
 * touched. Both separator sets are passed in explicitly, so the POSIX and the Windows table run on
 * either system. The last test ties the default to the system's own set.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture/CaptureFile.h"
#include "system/Paths.h"

namespace {

struct Backup {
  std::string captureFile;
  std::string backup;
};

void PrintTo(const Backup& backup, std::ostream* out) { *out << ::testing::PrintToString(backup.captureFile); }

class PosixBackupNameTest : public ::testing::TestWithParam<Backup> {};

// Only the last extension of the last part changes: a.b.txt gives a.b.BAK, and the dot in
// dir.d/cap does not count. An empty last part, as in dir/, still gives .BAK.
TEST_P(PosixBackupNameTest, IsTheNameAfterTheLastSlashWithItsExtensionMadeBak) {
  EXPECT_EQ(BackupFileName(GetParam().captureFile, file_system::kPosixPathSeparators), GetParam().backup);
}

INSTANTIATE_TEST_SUITE_P(Table, PosixBackupNameTest,
                         ::testing::Values(Backup{"cap.txt", "cap.BAK"}, Backup{"/tmp/x/cap.txt", "cap.BAK"},
                                           Backup{"cap", "cap.BAK"}, Backup{"a.b.txt", "a.b.BAK"},
                                           Backup{".txt", ".BAK"}, Backup{"cap.", "cap.BAK"},
                                           Backup{"cap.bak", "cap.BAK"}, Backup{"dir.d/cap", "cap.BAK"},
                                           Backup{"../up/my cap \xfc.log", "my cap \xfc.BAK"}, Backup{"dir/", ".BAK"},
                                           // On POSIX a backslash or colon is part of the name.
                                           Backup{"C:\\data\\cap.txt", "C:\\data\\cap.BAK"}));

class WindowsBackupNameTest : public ::testing::TestWithParam<Backup> {};

// The drive colon separates too, so C:cap.txt gives cap.BAK, where the POSIX set would keep the C:
// in the name.
TEST_P(WindowsBackupNameTest, IsTheNameAfterTheLastSeparatorOrDriveColonWithItsExtensionMadeBak) {
  EXPECT_EQ(BackupFileName(GetParam().captureFile, file_system::kWindowsPathSeparators), GetParam().backup);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsBackupNameTest,
                         ::testing::Values(Backup{"C:\\data\\cap.txt", "cap.BAK"}, Backup{"C:cap.txt", "cap.BAK"},
                                           Backup{"\\\\server\\share\\a.b.txt", "a.b.BAK"},
                                           Backup{"data/cap", "cap.BAK"}, Backup{"dir.d\\cap", "cap.BAK"},
                                           Backup{"C:\\data.d/sub\\.txt", ".BAK"}, Backup{"cap", "cap.BAK"}));

TEST(BackupNameTest, UsesThisSystemsSeparatorsByDefault) {
  EXPECT_EQ(BackupFileName("/tmp/x/cap.txt"), "cap.BAK");
  // The result differs between systems, so it is compared with the explicit call and not with a
  // fixed name.
  EXPECT_EQ(BackupFileName("C:\\x\\cap.txt"), BackupFileName("C:\\x\\cap.txt", file_system::PathSeparators()));
}

}  // namespace
