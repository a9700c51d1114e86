// The recovery file's writer on its own: arrivals reach the file whole and in
// order, however they fall into its batches and flushes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "SharedText.h"
#include "TempFolder.h"
#include "capture/RecoveryFile.h"
#include "text/TextSnapshot.h"

namespace {

using namespace std::chrono_literals;

class RecoveryFileWriter : public TempFolderTest {
 protected:
  // Posted work runs at once, on the writer's own thread: nothing posted
  // touches what the test thread changes.
  RecoveryFile::Hooks hooks{[](std::function<void()> work) { work(); }, [] {},
                            [](const std::string& notice) { ADD_FAILURE() << notice; }};

  // Waits, with a generous deadline, until the file holds `text`.
  bool Holds(const std::string& text) {
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      if (FileBytesIfAny("cap.txt.recovery") == text) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

// Arrivals close together wait for one flush, one after a quiet spell is
// taken at once; none needs anything but the writer's own timing.
TEST_F(RecoveryFileWriter, EveryArrivalReachesTheFileByItself) {
  RecoveryFile file("cap.txt", {"cap.txt.recovery"}, {}, TextSnapshot(std::string("old\r\n")), hooks);
  file.WaitInPlace();
  std::string expected = "old\r\n";
  for (int burst = 0; burst < 3; ++burst) {
    for (int line = 0; line < 50; ++line) {
      const std::string piece = std::to_string(burst) + "." + std::to_string(line) + " V\r\n";
      file.Appended(SharedCopy(piece));
      expected += piece;
    }
    ASSERT_TRUE(Holds(expected)) << FileBytesIfAny("cap.txt.recovery").value_or("");
    std::this_thread::sleep_for(300ms);  // quiet: the next arrival finds the writer idle
  }
  file.Appended(SharedCopy("last\r\n"));
  EXPECT_TRUE(Holds(expected + "last\r\n"));
}

TEST_F(RecoveryFileWriter, EnsureOnDiskTakesWhatWaitsForTheNextFlush) {
  RecoveryFile file("cap.txt", {"cap.txt.recovery"}, {}, TextSnapshot(std::string("old\r\n")), hooks);
  file.WaitInPlace();
  std::string expected = "old\r\n";
  for (int line = 0; line < 20; ++line) {
    const std::string piece = std::to_string(line) + " V\r\n";
    file.Appended(SharedCopy(piece));
    expected += piece;
  }
  EXPECT_TRUE(file.EnsureOnDisk());
  EXPECT_EQ(FileBytes("cap.txt.recovery"), expected);
}

// An edit hands over the whole text; what is appended after it follows it,
// and what was appended before and still waits is not written twice.
TEST_F(RecoveryFileWriter, AnEditRewritesTheFileAndLaterArrivalsFollowIt) {
  RecoveryFile file("cap.txt", {"cap.txt.recovery"}, {}, TextSnapshot(std::string("old\r\n")), hooks);
  file.WaitInPlace();
  file.Appended(SharedCopy("1 V\r\n"));
  file.Edited(TextSnapshot(std::string("OLD\r\n1 V\r\n")));
  file.Appended(SharedCopy("2 V\r\n"));
  file.Edited(TextSnapshot(std::string("OLD\r\n1 V\r\n2 W\r\n")));
  file.Appended(SharedCopy("3 V\r\n"));
  EXPECT_TRUE(file.EnsureOnDisk());
  EXPECT_EQ(FileBytes("cap.txt.recovery"), "OLD\r\n1 V\r\n2 W\r\n3 V\r\n");
  EXPECT_EQ(file.Name(), "cap.txt.recovery");
  file.Discard();
  file.EnsureOnDisk();  // returns once the discard is done
  EXPECT_EQ(file.Name(), "");
  EXPECT_FALSE(std::filesystem::exists("cap.txt.recovery"));
}

}  // namespace
