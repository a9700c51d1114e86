// A run that died while it first filled its recovery file left the arrivals
// of the fill in the journal beside it: the next run finds the capture file's
// text followed by what the journal proves whole, once, however far the dead
// run got.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "capture/EarlierRuns.h"
#include "system/DurableFile.h"
#include "system/FileMove.h"

namespace {

const std::string kRecovery = "cap.txt.recovery";
const std::string kJournal = "cap.txt.recovery.journal";

struct DeadRun {
  const char* what;
  std::optional<std::string> captureFile;
  std::optional<std::string> recoveryFile;  // put in place and flushed
  std::string journalFlushed;
  std::string journalTornTail;  // written, never flushed: zeros after the cut
  bool journalEverFlushed;
  std::string recovered;  // the capture file afterwards
};

void PrintTo(const DeadRun& run, std::ostream* out) { *out << run.what; }

// Writes `flushed`, flushed when `flush` says so, then `torn`, which the cut
// leaves as zero bytes.
void Leave(const std::string& name, const std::string& finalName, const std::string& flushed, bool flush,
           const std::string& torn = "") {
  auto file = DurableFile::Create(name, finalName, {});
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write(flushed) && (!flush || file->Sync()) && file->Write(torn));
  file.reset();
  PutFileBytes(name, flushed + std::string(torn.size(), '\0'));
}

class RecoveryJournal : public TempFolderTest, public testing::WithParamInterface<DeadRun> {};

TEST_P(RecoveryJournal, FollowsTheCaptureFileOnce) {
  const DeadRun& run = GetParam();
  if (run.captureFile) PutFileBytes("cap.txt", *run.captureFile);
  if (run.recoveryFile) {
    Leave(kRecovery + ".new", kRecovery, *run.recoveryFile, true);
    ASSERT_TRUE(file_system::RenameReplacing(kRecovery + ".new", kRecovery));
  }
  Leave(kJournal, kJournal, run.journalFlushed, run.journalEverFlushed, run.journalTornTail);
  const std::vector<RecoveryPlace> places{{kRecovery}};
  std::vector<std::string> notices;
  const auto usable = RecoverEarlierRuns("cap.txt", places, [&](const std::string& text) { notices.push_back(text); });
  EXPECT_EQ(FileBytes("cap.txt"), run.recovered) << testing::PrintToString(notices);
  EXPECT_EQ(usable, std::vector<std::string>{kRecovery});
  EXPECT_EQ(Entries("."), (std::set<std::string>{"cap.txt"})) << "the journal and every record go";
  // A second look finds nothing more to add.
  RecoverEarlierRuns("cap.txt", places, {});
  EXPECT_EQ(FileBytes("cap.txt"), run.recovered);
}

INSTANTIATE_TEST_SUITE_P(
    DeadRuns, RecoveryJournal,
    testing::Values(DeadRun{"KilledDuringTheFill", "old\n", std::nullopt, "1 V\r\n2 V\r\n", "", true,
                            "old\r\n1 V\r\n2 V\r\n"},
                    DeadRun{"NoCaptureFileBefore", std::nullopt, std::nullopt, "1 V\r\n", "", true, "1 V\r\n"},
                    DeadRun{"JournalWithATornEnd", "old\n", std::nullopt, "1 V\r\n", "2 V\r\n", true, "old\r\n1 V\r\n"},
                    DeadRun{"JournalNeverFlushed", "old\n", std::nullopt, "", "1 V\r\n", false, "old\n"},
                    // The fill was put in place holding the journal's arrivals and more.
                    DeadRun{"KilledAfterTheFillWasInPlace", "old\n", "old\r\n1 V\r\n2 V\r\n", "1 V\r\n", "", true,
                            "old\r\n1 V\r\n2 V\r\n"}),
    [](const testing::TestParamInfo<DeadRun>& info) { return std::string(info.param.what); });

// A run killed while its journal's flush waited: what the journal wrote and
// claimed meanwhile counts when it reached the disk as written; a power cut
// that left zeros in its place falls back to the last flush.
class ClaimedArrivals : public TempFolderTest {};

TEST_F(ClaimedArrivals, CountOnlyAsWritten) {
  for (const bool spoilt : {false, true}) {
    SCOPED_TRACE(spoilt ? "power cut" : "kill");
    PutFileBytes("cap.txt", "old\n");
    auto file = DurableFile::Create(kJournal, kJournal, {});
    ASSERT_TRUE(file && file->Write("1 V\r\n") && file->Sync() && file->Write("2 V\r\n") &&
                file->Claim(file->WrittenSoFar()));
    file.reset();
    if (spoilt) PutFileBytes(kJournal, "1 V\r\n" + std::string(5, '\0'));
    RecoverEarlierRuns("cap.txt", {{kRecovery}}, {});
    EXPECT_EQ(FileBytes("cap.txt"), spoilt ? "old\r\n1 V\r\n" : "old\r\n1 V\r\n2 V\r\n");
    EXPECT_EQ(Entries("."), (std::set<std::string>{"cap.txt"}));
  }
}

// A journal whose record proves none of it: what it holds may be whole or
// torn, so it is neither added to the text nor removed, but kept for a person.
enum class UnprovingRecord { Foreign, Missing, Corrupt };

class UnprovenJournal : public TempFolderTest, public testing::WithParamInterface<UnprovingRecord> {};

TEST_P(UnprovenJournal, IsKeptBesideTheCaptureFileAsItIs) {
  PutFileBytes("cap.txt", "old\n");
  Leave(kJournal, kJournal, "1 V\r\n", true, "2 V\r\n");
  const std::string record = kJournal + ".length";
  switch (GetParam()) {
    case UnprovingRecord::Foreign:
      Leave("other", "other", "9 V\r\n", true);
      std::filesystem::rename("other.length", record);
      std::filesystem::remove("other");
      break;
    case UnprovingRecord::Missing: std::filesystem::remove(record); break;
    case UnprovingRecord::Corrupt: PutFileBytes(record, std::string(160, '7')); break;
  }
  std::vector<std::string> notices;
  const std::vector<RecoveryPlace> places{{kRecovery}};
  const auto usable = RecoverEarlierRuns("cap.txt", places, [&](const std::string& text) { notices.push_back(text); });
  EXPECT_EQ(FileBytes("cap.txt"), "old\n");
  EXPECT_EQ(FileBytes("cap.txt.recovered"), std::string("1 V\r\n") + std::string(5, '\0'));
  EXPECT_EQ(notices, std::vector<std::string>{"Recovery journal " + kJournal +
                                              " is not proven whole by its length record; kept as cap.txt.recovered "
                                              "as it is, where its end may hold bytes that never reached the disk"});
  EXPECT_EQ(usable, std::vector<std::string>{kRecovery});
  EXPECT_EQ(Entries("."), (std::set<std::string>{"cap.txt", "cap.txt.recovered"}));
}

std::string NameOf(const testing::TestParamInfo<UnprovingRecord>& info) {
  switch (info.param) {
    case UnprovingRecord::Foreign: return "Foreign";
    case UnprovingRecord::Missing: return "Missing";
    case UnprovingRecord::Corrupt: return "Corrupt";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Records, UnprovenJournal,
                         testing::Values(UnprovingRecord::Foreign, UnprovingRecord::Missing, UnprovingRecord::Corrupt),
                         NameOf);

}  // namespace
