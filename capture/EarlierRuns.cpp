#include "capture/EarlierRuns.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "capture/CaptureFile.h"
#include "system/DurableFile.h"
#include "system/FileMove.h"
#include "system/FileRead.h"
#include "system/OwnFiles.h"
#include "system/WholeLengthRecord.h"
#include "text/LineBreaks.h"

namespace {

void Tell(const Notice& notice, const std::string& text) {
  if (notice) notice(text);
}

// True when nothing but the user's own file, or nothing at all, has the name.
bool OwnOrNothing(const std::string& name, file_system::Found found, const Notice& notice) {
  if (found == file_system::Found::Nothing || found == file_system::Found::OwnFile) return true;
  Tell(notice, file_system::LeftAlone(name, found));
  return false;
}

bool Continues(const std::string& recoveryText, const std::string& captureFileName) {
  const auto captured = file_system::ReadWholeFile(captureFileName);
  if (!captured) return false;
  const std::string text = NormaliseLineBreaks(*captured);
  return recoveryText.starts_with(text);
}

// A file whose record proves none of it (copied with a stranger's record,
// spoilt, or never flushed): its text stays whole, beside the capture file,
// for a person to judge. True when it is out of the way.
bool KeepUnproven(const RecoveryPlace& place, const std::string& file, const std::string& what, const Notice& notice) {
  const std::string kept = place.UnusedKeptName();
  if (const std::optional<Failure> failure = file_system::MoveNoReplace(file, kept)) {
    Tell(notice, what + " " + file + " cannot be recovered; it stays as it is");
    Tell(notice, failure->Help());
    return false;
  }
  DurableFile::RemoveOrphanRecord(file);
  Tell(notice, what + " " + file + " is not proven whole by its length record; kept as " + kept +
                   " as it is, where its end may hold bytes that never reached the disk");
  return true;
}

// The user's own recovery file, cut first to what its record proves whole.
// True when the recovery file is out of the way afterwards.
bool Recover(const std::string& captureFileName, const RecoveryPlace& place, const Notice& notice) {
  const std::string& recovery = place.recoveryFile;
  const auto whole = DurableFile::WholePartOf(recovery);
  if (whole.kind == DurableFile::WholePart::Kind::Unproven)
    return KeepUnproven(place, recovery, "Recovery file", notice);
  if (whole.kind == DurableFile::WholePart::Kind::Proven) {
    if (const long long size = file_system::FileSize(recovery); size > static_cast<long long>(whole.length))
      Tell(notice, "Recovery file " + recovery + " ends in " +
                       std::to_string(size - static_cast<long long>(whole.length)) +
                       " bytes that its length record does not prove whole; they are left out");
    if (!DurableFile::CutTo(recovery, whole.length)) {
      Tell(notice, "Recovery file " + recovery + " cannot be recovered; it stays as it is");
      return false;
    }
  }
  const std::string recovered = "Capture file " + captureFileName + " recovered from " + recovery;
  if (!CaptureFileExists(captureFileName)) {
    if (!file_system::MoveNoReplace(recovery, captureFileName)) {
      DurableFile::RemoveOrphanRecord(recovery);
      Tell(notice, recovered);
      return true;
    }
  } else if (const auto text = file_system::ReadOwnFile(recovery); text && Continues(*text, captureFileName)) {
    try {
      WriteCaptureFile(captureFileName, *text);
      DurableFile::Remove(recovery);
      Tell(notice, recovered);
      return true;
    } catch (const std::runtime_error&) {
      // Kept beside it, as below.
    }
  }
  const std::string kept = place.UnusedKeptName();
  const std::optional<Failure> failure = file_system::MoveNoReplace(recovery, kept);
  if (!failure) {
    DurableFile::RemoveOrphanRecord(recovery);
    Tell(notice,
         "Recovery file " + recovery + " does not continue capture file " + captureFileName + "; kept as " + kept);
    return true;
  }
  Tell(notice, "Recovery file " + recovery + " cannot be recovered; it stays as it is");
  Tell(notice, failure->Help());
  return false;
}

// Writes `pieces` as the place's recovery file, synced with its name.
bool MakeRecoveryFile(const std::string& captureFileName, const RecoveryPlace& place,
                      std::span<const std::string_view> pieces) {
  auto file =
      DurableFile::Create(place.TemporaryFile(), place.recoveryFile, file_system::PermissionsOf(captureFileName));
  if (!file) return false;
  bool ok = true;
  for (const std::string_view piece : pieces) ok = ok && file->Write(piece);
  ok = ok && file->Sync();
  file.reset();
  if (!ok || !file_system::RenameReplacing(place.TemporaryFile(), place.recoveryFile)) {
    file_system::RemoveOwnFile(place.TemporaryFile());
    DurableFile::RemoveOrphanRecord(place.recoveryFile);
    return false;
  }
  file_system::SyncFolderOf(place.recoveryFile);
  return true;
}

// A run that died while it first filled its recovery file: the capture file,
// still in its place then, followed by what the journal proves whole becomes
// the recovery file, recovered as any other. The journal goes only once that
// is on the disk. True when the journal is out of the way.
bool RecoverJournal(const std::string& captureFileName, const RecoveryPlace& place, const Notice& notice) {
  const std::string journal = place.JournalFile();
  const auto arrived = file_system::ReadOwnFile(journal);
  if (!arrived) {
    Tell(notice, "Recovery journal " + journal + " cannot be recovered; it stays as it is");
    return false;
  }
  const auto whole = DurableFile::WholePartOf(journal);
  if (whole.kind != DurableFile::WholePart::Kind::Proven) {
    // Zero bytes alone are what a power cut leaves of writes never flushed.
    if (std::ranges::any_of(*arrived, [](char c) { return c != '\0'; }))
      return KeepUnproven(place, journal, "Recovery journal", notice);
    DurableFile::Remove(journal);
    file_system::SyncFolderOf(journal);
    return true;
  }
  const auto captured =
      CaptureFileExists(captureFileName) ? file_system::ReadWholeFile(captureFileName) : std::optional<std::string>("");
  const std::size_t proven = std::min<std::size_t>(arrived->size(), whole.length);
  if (arrived->size() > proven)
    Tell(notice, "Recovery journal " + journal + " ends in " + std::to_string(arrived->size() - proven) +
                     " bytes that its length record does not prove whole; they are left out");
  if (!captured) {
    Tell(notice, "Recovery journal " + journal + " cannot be recovered; it stays as it is");
    return false;
  }
  if (proven > 0) {
    const std::string text = NormaliseLineBreaks(*captured);
    const std::string_view pieces[] = {text, std::string_view(*arrived).substr(0, proven)};
    if (!MakeRecoveryFile(captureFileName, place, pieces)) {
      Tell(notice, "Recovery journal " + journal + " cannot be recovered; it stays as it is");
      return false;
    }
    Tell(notice, "Recovery journal " + journal + " holds " + std::to_string(proven) +
                     " bytes that arrived while the recovery file was filled; they follow the text of capture file " +
                     captureFileName + " in " + place.recoveryFile);
  }
  DurableFile::Remove(journal);
  file_system::SyncFolderOf(journal);
  return true;
}

// What lies at a place's names, each told once when something not the
// user's own holds it.
struct PlaceSurvey {
  file_system::Found recovery;
  file_system::Found journal;
  bool recoveryOwn;       // the recovery file is the user's own, or nothing
  bool journalRecordOwn;  // so is the journal's record
  bool leftoversOwn;      // so are the temporary file, both records and the journal
};

PlaceSurvey Survey(const RecoveryPlace& place, const Notice& notice) {
  // A fill or rewrite cut short: the recovery file or the capture file
  // holds its text.
  bool leftoversOwn = OwnOrNothing(place.TemporaryFile(), file_system::RemoveOwnFile(place.TemporaryFile()), notice);
  const std::string record = place.recoveryFile + std::string(whole_length::kRecordSuffix);
  leftoversOwn = OwnOrNothing(record, file_system::WhatIsAt(record), notice) && leftoversOwn;
  const std::string journalRecord = whole_length::RecordName(place.JournalFile());
  const bool journalRecordOwn = OwnOrNothing(journalRecord, file_system::WhatIsAt(journalRecord), notice);
  const file_system::Found journal = file_system::WhatIsAt(place.JournalFile());
  leftoversOwn = OwnOrNothing(place.JournalFile(), journal, notice) && leftoversOwn && journalRecordOwn;
  const file_system::Found recovery = file_system::WhatIsAt(place.recoveryFile);
  const bool recoveryOwn = OwnOrNothing(place.recoveryFile, recovery, notice);
  return {recovery, journal, recoveryOwn, journalRecordOwn, leftoversOwn};
}

// Recovers what a dead run left at the place. True when this run may use it.
bool RecoverPlace(const std::string& captureFileName, const RecoveryPlace& place, const Notice& notice) {
  PlaceSurvey survey = Survey(place, notice);
  if (!survey.recoveryOwn) return false;
  if (survey.recovery == file_system::Found::Nothing) DurableFile::RemoveOrphanRecord(place.recoveryFile);
  if (survey.journal == file_system::Found::Nothing) DurableFile::RemoveOrphanRecord(place.JournalFile());
  // A journal whose record someone else holds cannot be trusted, nor removed.
  if (survey.journal == file_system::Found::OwnFile && survey.journalRecordOwn) {
    if (survey.recovery == file_system::Found::Nothing) {
      if (!RecoverJournal(captureFileName, place, notice)) return false;
      survey.recovery = file_system::WhatIsAt(place.recoveryFile);
    } else {
      // The fill was put in place holding all the journal holds.
      DurableFile::Remove(place.JournalFile());
      file_system::SyncFolderOf(place.JournalFile());
    }
  }
  // Another run's leftovers in the way: this run keeps its text elsewhere.
  const bool recovered = survey.recovery == file_system::Found::Nothing || Recover(captureFileName, place, notice);
  return recovered && survey.leftoversOwn;
}

}  // namespace

std::vector<std::string> RecoverEarlierRuns(const std::string& captureFileName,
                                            const std::vector<RecoveryPlace>& places, const Notice& notice) {
  std::vector<std::string> usable;
  for (const RecoveryPlace& place : places) {
    if (RecoverPlace(captureFileName, place, notice)) usable.push_back(place.recoveryFile);
  }
  return usable;
}
