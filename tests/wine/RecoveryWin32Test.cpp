// The recovery file, the run lock and the recovery at start on Windows, in
// a fresh folder for each test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SharedText.h"
#include "capture/CaptureClaim.h"
#include "capture/EarlierRuns.h"
#include "capture/RecoveryFile.h"
#include "system/DurableFile.h"
#include "testbed/FileBytes.h"
#include "testbed/ScratchFolder.h"
#include "text/TextSnapshot.h"

namespace {

// The single entry here is why RecoveryAtStart expects exactly one usable place back.
const std::vector<RecoveryPlace> kPlaces = {{"cap.txt.recovery"}};

// Each test in a new folder of its own.
class RecoveryWin32 : public testing::Test {
  // A fixture member outlives the locals of the test body, so locks and recovery files held there
  // are gone before the folder object is destroyed.
  ScratchFolder folder_;
};

TEST_F(RecoveryWin32, RunLock) {
  CaptureClaim first = ClaimCaptureFile("cap.txt", {});
  // The leading backslash makes cap.txt.lock the whole last part of the path, not just the tail of
  // a longer name.
  EXPECT_TRUE(first.refusal.empty() && first.lock && first.lock->Name().ends_with("\\cap.txt.lock"))
      << "the first run takes the lock beside the capture file";
  // Needs `first` still holding its lock; a refused claim carries a message and no lock.
  const CaptureClaim second = ClaimCaptureFile("cap.txt", {});
  EXPECT_TRUE(second.refusal == "Capture file cap.txt is in use by another run" && !second.lock)
      << "a second run finds the capture file in use";
  first.lock.reset();
  EXPECT_TRUE(!FileBytesIfAny("cap.txt.lock")) << "the lock file goes with the run";
  // This claim is a temporary, so its lock is given up again within the statement.
  EXPECT_TRUE(ClaimCaptureFile("cap.txt", {}).lock) << "the next run takes the lock again";
}

// No lock fits beside a name this long: it goes to the folder every user's
// runs look in.
TEST_F(RecoveryWin32, RunLockInTheSharedFolder) {
  // 252 characters still fit the 255 that a Windows file name may have, but with ".lock" added
  // they come to 257.
  const std::string name(252, 'c');
  const char* shared = std::getenv("ProgramData");
  // Must stop the test here: building a std::string from a null pointer below would be undefined.
  ASSERT_TRUE(shared != nullptr);
  CaptureClaim first = ClaimCaptureFile(name, {});
  EXPECT_TRUE(first.refusal.empty() && first.lock && first.lock->Name().starts_with(std::string(shared) + "\\omvi_32-"))
      << first.refusal;
  EXPECT_TRUE(ClaimCaptureFile(name, {}).refusal == "Capture file " + name + " is in use by another run")
      << "a second run finds it there";
}

TEST_F(RecoveryWin32, RecoveryFileFollowsTheText) {
  {
    // The first hook runs its work at once on the calling thread, so no message loop is needed; a
    // notice of any kind fails the test.
    RecoveryFile recovery("cap.txt", {"cap.txt.recovery"}, {}, TextSnapshot(std::string("old\r\n")),
                          {[](std::function<void()> work) { work(); }, [] {},
                           [](const std::string& notice) { ADD_FAILURE() << "no notice: " << notice; }});
    recovery.WaitInPlace();
    EXPECT_TRUE(FileBytesIfAny("cap.txt.recovery") == "old\r\n") << "the loaded text is put in place whole";
    recovery.Appended(SharedCopy("new"));
    // The && matters: the file is read only after EnsureOnDisk has reported success.
    EXPECT_TRUE(recovery.EnsureOnDisk() && FileBytesIfAny("cap.txt.recovery") == "old\r\nnew")
        << "an arrival is added at its end";
    recovery.Edited(TextSnapshot(std::string("edited")));
    EXPECT_TRUE(recovery.EnsureOnDisk() && FileBytesIfAny("cap.txt.recovery") == "edited") << "an edit rewrites it";
    // Deliberately no EnsureOnDisk after this one: the end of the block destroys the object, which
    // has to write what is still waiting.
    recovery.Appended(SharedCopy("!"));
  }
  EXPECT_TRUE(FileBytesIfAny("cap.txt.recovery") == "edited!") << "what was queued is written before the run ends";
  // "edited" and "!" make the 7 bytes expected of the proven length.
  const auto whole = DurableFile::WholePartOf("cap.txt.recovery");
  EXPECT_TRUE(whole.kind == DurableFile::WholePart::Kind::Proven && whole.length == 7u)
      << "the record beside it proves it whole, through the rename of its rewrite";
  {
    RecoveryFile recovery("cap.txt", {"cap.txt.recovery"}, {}, TextSnapshot(std::string()),
                          {[](std::function<void()> work) { work(); }, [] {}, [](const std::string&) {}});
    recovery.Discard();
  }
  EXPECT_TRUE(!FileBytesIfAny("cap.txt.recovery") && !FileBytesIfAny("cap.txt.recovery.new") &&
              !FileBytesIfAny("cap.txt.recovery.length"))
      << "a discarded recovery file is gone, with the record of its length";
}

TEST_F(RecoveryWin32, RecoveryAtStart) {
  const struct {
    const char* name;
    const char* capture;  // nullptr: none
    std::string after;
    // Compared as an optional, so an empty one demands that cap.txt.recovered does not exist. In
    // the second case "old\n" counts as the start of "old\r\nlost" although the line breaks differ
    // in bytes.
    std::optional<std::string> kept;  // nothing: none
  } cases[] = {{"no capture file: it becomes the capture file", nullptr, "old\r\nlost", std::nullopt},
               {"continuing the capture file: it replaces it", "old\n", "old\r\nlost", std::nullopt},
               {"not continuing it: both are kept", "other", "other", "old\r\nlost"}};
  // The cases share one folder, so each first removes what the one before left; on the first pass
  // there is nothing to delete and the result is ignored.
  for (const auto& c : cases) {
    ::DeleteFileA("cap.txt");
    ::DeleteFileA("cap.txt.recovered");
    if (c.capture) PutFileBytes("cap.txt", c.capture);
    PutFileBytes("cap.txt.recovery", "old\r\nlost");
    std::vector<std::string> notices;
    const auto usable =
        RecoverEarlierRuns("cap.txt", kPlaces, [&](const std::string& notice) { notices.push_back(notice); });
    EXPECT_TRUE(FileBytesIfAny("cap.txt") == c.after && FileBytesIfAny("cap.txt.recovered") == c.kept &&
                !FileBytesIfAny("cap.txt.recovery") && notices.size() == 1 && usable.size() == 1)
        << std::string("recovery, ") + c.name;
  }
}

}  // namespace
