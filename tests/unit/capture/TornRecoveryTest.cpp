// A power cut can leave the recovery file with an end that never reached the
// disk whole (a tail of zero bytes, as XFS leaves): the record beside it says
// how much is whole, and recovery takes only that, a prefix of what was written.
// The record proves bytes, not a file: a copy keeps the proof, and a record
// that proves nothing of its file never lets a torn end in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "capture/EarlierRuns.h"
#include "system/DurableFile.h"
#include "system/FileMove.h"
#include "system/WholeLengthRecord.h"

namespace {

const std::string kRecovery = "cap.txt.recovery";
const std::string kRecord = "cap.txt.recovery.length";

// Writes `synced` and flushes it, then `unsynced` without a flush, as a run
// that a power cut ends; the file then holds zeros where `unsynced` went.
void CutRun(const std::string& synced, const std::string& unsynced) {
  auto file = DurableFile::Create(kRecovery + ".new", kRecovery, {});
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write(synced) && file->Sync() && file->Write(unsynced));
  ASSERT_TRUE(file_system::RenameReplacing(kRecovery + ".new", kRecovery));
  file.reset();
  PutFileBytes(kRecovery, synced + std::string(unsynced.size(), '\0'));
}

// The length the record proves of `name`, if it proves any.
std::optional<unsigned long long> ProvenLength(const std::string& name) {
  const auto whole = DurableFile::WholePartOf(name);
  if (whole.kind != DurableFile::WholePart::Kind::Proven) return std::nullopt;
  return whole.length;
}

class TornRecovery : public TempFolderTest {
 protected:
  std::vector<std::string> Recover() {
    std::vector<std::string> notices;
    RecoverEarlierRuns("cap.txt", {{kRecovery}}, [&](const std::string& text) { notices.push_back(text); });
    return notices;
  }
};

TEST_F(TornRecovery, OnlyTheWholePrefixBecomesTheCaptureFile) {
  CutRun("first\r\nsecond\r\n", "third\r\n");
  const auto notices = Recover();
  EXPECT_EQ(FileBytes("cap.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "Recovery file " + kRecovery +
                             " ends in 7 bytes that its length record does not prove whole; they are left out",
                         "Capture file cap.txt recovered from " + kRecovery}));
  EXPECT_EQ(Entries("."), (std::set<std::string>{"cap.txt"})) << "the record goes with its file";
}

TEST_F(TornRecovery, OnlyTheWholePrefixContinuesTheCaptureFile) {
  PutFileBytes("cap.txt", "old\n");
  CutRun("old\r\nnew\r\n", "late\r\n");
  Recover();
  EXPECT_EQ(FileBytes("cap.txt"), "old\r\nnew\r\n");
}

// A torn write of the record spoils its newer slot; the older slot's length
// was true, and still is.
TEST_F(TornRecovery, ATornRecordFallsBackToItsOlderLength) {
  {
    auto file = DurableFile::Create(kRecovery + ".new", kRecovery, {});
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("one\r\n") && file->Sync() && file->Write("two\r\n") && file->Sync());
    ASSERT_TRUE(file_system::RenameReplacing(kRecovery + ".new", kRecovery));
  }
  std::string record = FileBytes(kRecord);
  record.replace(whole_length::SlotOffset(2), whole_length::kSlotSize, whole_length::kSlotSize, '\0');
  PutFileBytes(kRecord, record);
  EXPECT_EQ(ProvenLength(kRecovery), 5u);
  Recover();
  EXPECT_EQ(FileBytes("cap.txt"), "one\r\n");
}

// A rewrite fills a new file beside and renames it over the old: until the
// rename the record still proves the old file, afterwards the new one.
TEST_F(TornRecovery, TheRecordFollowsARewriteThroughItsRename) {
  auto old = DurableFile::Create(kRecovery + ".new", kRecovery, {});
  ASSERT_TRUE(old && old->Write("abc") && old->Sync());
  ASSERT_TRUE(file_system::RenameReplacing(kRecovery + ".new", kRecovery));
  auto fresh = DurableFile::Create(kRecovery + ".new", kRecovery, {});
  ASSERT_TRUE(fresh && fresh->Write("abcdefgh") && fresh->Sync());
  EXPECT_EQ(ProvenLength(kRecovery), 3u);
  old.reset();
  ASSERT_TRUE(file_system::RenameReplacing(kRecovery + ".new", kRecovery));
  EXPECT_EQ(ProvenLength(kRecovery), 8u);
}

// A recovery file from before records were kept is taken whole, as then.
TEST_F(TornRecovery, AFileWithoutARecordIsTakenWhole) {
  PutFileBytes(kRecovery, "kept\r\nas it was\r\n");
  EXPECT_EQ(DurableFile::WholePartOf(kRecovery).kind, DurableFile::WholePart::Kind::NoRecord);
  Recover();
  EXPECT_EQ(FileBytes("cap.txt"), "kept\r\nas it was\r\n");
}

// A copy, a restore or a remount numbers the file afresh; its record still
// proves the same bytes.
TEST_F(TornRecovery, ACopyKeepsItsProof) {
  CutRun("first\r\n", "second\r\n");
  std::filesystem::copy_file(kRecovery, "copy");
  std::filesystem::remove(kRecovery);
  std::filesystem::rename("copy", kRecovery);
  EXPECT_EQ(ProvenLength(kRecovery), 7u);
  Recover();
  EXPECT_EQ(FileBytes("cap.txt"), "first\r\n");
}

// Another file's record, or one whose slots are spoilt: the text stays whole
// beside the capture file, neither cut nor taken as the capture file.
TEST_F(TornRecovery, ARecordThatProvesNothingKeepsTheFileAsItIs) {
  for (const bool spoilt : {false, true}) {
    SCOPED_TRACE(spoilt ? "spoilt" : "another file's");
    PutFileBytes("cap.txt", "old\n");
    CutRun("other\r\n", "");
    const std::string torn = std::string("old\r\nnew\r\n") + std::string(5, '\0');
    PutFileBytes(kRecovery, torn);
    if (spoilt) PutFileBytes(kRecord, std::string(2 * whole_length::kSlotSize, 'x'));
    const auto notices = Recover();
    EXPECT_EQ(FileBytes("cap.txt"), "old\n");
    EXPECT_EQ(FileBytes("cap.txt.recovered"), torn);
    EXPECT_EQ(notices, std::vector<std::string>{"Recovery file " + kRecovery +
                                                " is not proven whole by its length record; kept as "
                                                "cap.txt.recovered as it is, where its end may hold bytes that "
                                                "never reached the disk"});
    EXPECT_EQ(Entries("."), (std::set<std::string>{"cap.txt", "cap.txt.recovered"}));
    std::filesystem::remove("cap.txt.recovered");
  }
}

}  // namespace
