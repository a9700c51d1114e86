#include "capture/RecoveryFile.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "capture/RecoveryJournal.h"
#include "capture/RecoveryPlaces.h"
#include "capture/RecoveryQueue.h"
#include "system/DurableFile.h"
#include "system/FileMove.h"
#include "system/SystemError.h"

using recovery::Clock;
using recovery::Request;

// The writing thread: the file, and what it alone touches.
class RecoveryFile::Writer : public std::enable_shared_from_this<RecoveryFile::Writer> {
 public:
  Writer(RecoveryQueue& queue, RecoveryJournal& journal, const std::string& captureFile, std::vector<std::string> names,
         const file_system::FilePermissions& permissions, TextSnapshot loadedText, Hooks hooks)
      : queue_(queue),
        journal_(journal),
        hooks_(std::move(hooks)),
        captureFile_(captureFile),
        names_(std::move(names)),
        permissions_(permissions),
        loadedText_(std::move(loadedText)) {}

  void Run() {
    Fill();
    for (;;) {
      recovery::Batch batch = queue_.NextBatch(unsynced_ ? std::optional(syncDue_) : std::nullopt);
      Apply(batch);
      if (batch.stopping && batch.requests.empty()) return;
    }
  }

 private:
  void Fill();
  void EndJournal();
  bool PutInPlace(const std::string& target, const std::function<bool(DurableFile&)>& fillIn);
  bool WriteWhole(const std::string& target, std::span<const std::string_view> text, bool fill = false);
  void MoveOn();
  void StayFound();
  void Apply(recovery::Batch& batch);
  void Apply(const Request& request);
  void Sync();
  // `failure` tells why, where the system said.
  void GiveUp(const std::string& why, const std::optional<Failure>& failure = std::nullopt);

  RecoveryQueue& queue_;
  RecoveryJournal& journal_;
  const Hooks hooks_;
  const std::string captureFile_;
  const std::vector<std::string> names_;
  const file_system::FilePermissions permissions_;
  TextSnapshot loadedText_;

  bool fillEnded_ = false;
  // What arrived during the fill, taken from the journal when it ended.
  std::vector<SharedBytes> arrivedDuringFill_;
  std::unique_ptr<DurableFile> file_;
  std::string name_;
  // Why the last file could not be made or put in place, for the notice.
  std::optional<Failure> lastFailure_;
  bool unsynced_ = false;
  Clock::time_point syncDue_;
  Clock::time_point lastSync_;
};

// Makes `target` anew under its temporary name with what `fillIn` writes and
// flushes, and puts it in place; the new file then takes the place of the one
// being written.
bool RecoveryFile::Writer::PutInPlace(const std::string& target, const std::function<bool(DurableFile&)>& fillIn) {
  const std::string temporary = RecoveryTemporaryName(target);
  auto fresh = DurableFile::Create(temporary, target, permissions_);
  if (!fresh) {
    lastFailure_ = FileFailure(FailureKind::Create, target);
    return false;
  }
  if (!fillIn(*fresh)) {
    lastFailure_ = FileFailure(FailureKind::Write, target);
    fresh.reset();
    file_system::RemoveFile(temporary);
    DurableFile::RemoveOrphanRecord(target);
    return false;
  }
  // Windows renames nothing over a file still open.
  if (target == name_) file_.reset();
  if (!file_system::RenameReplacing(temporary, target)) {
    lastFailure_ = FileFailure(FailureKind::Create, target);
    fresh.reset();
    file_system::RemoveFile(temporary);
    return false;
  }
  file_system::SyncFolderOf(target);
  file_ = std::move(fresh);
  name_ = target;
  unsynced_ = false;
  lastSync_ = Clock::now();
  return true;
}

// The pieces of `text`, flushed. The first fill takes what arrived meanwhile
// too, from the journal, once its text is on the disk.
bool RecoveryFile::Writer::WriteWhole(const std::string& target, std::span<const std::string_view> text, bool fill) {
  return PutInPlace(target, [&](DurableFile& fresh) {
    bool ok = true;
    for (const std::string_view piece : text) ok = ok && fresh.Write(piece);
    ok = ok && fresh.Sync();
    if (ok && fill) {
      EndJournal();
      for (const SharedBytes& piece : arrivedDuringFill_) ok = ok && fresh.Write(piece.bytes);
      if (!arrivedDuringFill_.empty()) ok = ok && fresh.Sync();
    }
    return ok;
  });
}

// The file's name no longer leads to it: its folder was removed or renamed.
// What it holds goes at once to the next place that takes it.
void RecoveryFile::Writer::MoveOn() {
  const std::string lost = name_;
  auto next = std::find(names_.begin(), names_.end(), lost);
  if (next != names_.end()) ++next;
  for (; next != names_.end(); ++next) {
    MakeFolderFor(*next);
    const bool moved = PutInPlace(*next, [this](DurableFile& fresh) {
      std::vector<char> buffer(1 << 20);
      for (unsigned long long at = 0;;) {
        const auto got = file_->ReadAt(at, buffer.data(), buffer.size());
        if (!got) return false;
        if (*got == 0) return fresh.Sync();
        if (!fresh.Write(std::string_view(buffer.data(), *got))) return false;
        at += *got;
      }
    });
    if (moved) {
      queue_.Moved(name_);
      hooks_.report("The recovery file " + lost +
                    " is no longer there (its folder was removed or renamed); the text is kept in " + name_ +
                    " from now on");
      return;
    }
  }
  GiveUp("is no longer there (its folder was removed or renamed), and no other place takes the text", lastFailure_);
}

// Moves on as soon as the file's name no longer leads to it.
void RecoveryFile::Writer::StayFound() {
  if (file_ && !file_->IsAt(name_)) MoveOn();
}

void RecoveryFile::Writer::Fill() {
  for (const std::string& candidate : names_) {
    MakeFolderFor(candidate);
    if (WriteWhole(candidate, loadedText_.pieces, true)) break;
  }
  loadedText_ = {};
  // The fill holds what the journal holds now; without a fill the capture
  // file goes to its backup, so that the journal would follow nothing.
  EndJournal();
  journal_.Remove();
  if (!file_) {
    hooks_.report("No recovery file can be made for " + captureFile_ +
                  "; what arrives is kept in memory only until the capture file is written");
    if (lastFailure_) hooks_.report(lastFailure_->Help());
  }
  queue_.InPlace(file_ ? name_ : std::string());
  hooks_.runOnUiThread([weak = weak_from_this()] {
    if (const auto writer = weak.lock()) writer->hooks_.inPlace();
  });
}

// From now on arrivals wait for the recovery file alone.
void RecoveryFile::Writer::EndJournal() {
  if (fillEnded_) return;
  fillEnded_ = true;
  arrivedDuringFill_ = queue_.EndFill();
  journal_.Stop();
}

void RecoveryFile::Writer::GiveUp(const std::string& why, const std::optional<Failure>& failure) {
  // What is in the file stays: the text up to the failed write.
  if (file_) file_->CutToWritten();
  file_.reset();
  queue_.LostWhole();
  hooks_.report("The recovery file " + name_ + " " + why + "; what arrives from now on is kept in memory only");
  if (failure) hooks_.report(failure->Help());
}

void RecoveryFile::Writer::Sync() {
  unsynced_ = false;
  lastSync_ = Clock::now();
  if (file_ && !file_->Sync()) return GiveUp("cannot be flushed to the disk", FileFailure(FailureKind::Write, name_));
  StayFound();
}

void RecoveryFile::Writer::Apply(const Request& request) {
  switch (request.kind) {
    case Request::Kind::Append:
      if (!file_ || request.bytes.bytes.empty()) return;
      if (!file_->Write(request.bytes.bytes))
        return GiveUp("cannot be written", FileFailure(FailureKind::Write, name_));
      if (!unsynced_) {
        unsynced_ = true;
        syncDue_ = lastSync_ + recovery::kSyncDelay;
      }
      return;
    case Request::Kind::Flush:
      if (unsynced_) Sync();
      else StayFound();
      return;
    case Request::Kind::Discard:
      file_.reset();
      unsynced_ = false;
      if (!name_.empty()) DurableFile::Remove(name_);
      name_.clear();
      queue_.Removed();
      return;
  }
}

void RecoveryFile::Writer::Apply(recovery::Batch& batch) {
  if (batch.rewrite) StayFound();
  if (batch.rewrite && file_ && !WriteWhole(name_, batch.rewrite->pieces)) GiveUp("cannot be rewritten", lastFailure_);
  batch.rewrite.reset();
  unsigned long long flushes = 0;
  for (const Request& request : batch.requests) {
    if (request.kind == Request::Kind::Flush) ++flushes;
    Apply(request);
  }
  if (unsynced_ && (batch.stopping || Clock::now() >= syncDue_)) Sync();
  if (flushes != 0) queue_.Flushed(flushes);
}

RecoveryFile::RecoveryFile(const std::string& captureFile, std::vector<std::string> names,
                           const file_system::FilePermissions& permissions, TextSnapshot loadedText, Hooks hooks)
    : queue_(std::make_unique<RecoveryQueue>()),
      journal_(std::make_unique<RecoveryJournal>(*queue_, captureFile, names, permissions, hooks.report)),
      writer_(std::make_shared<Writer>(*queue_, *journal_, captureFile, std::move(names), permissions,
                                       std::move(loadedText), std::move(hooks))),
      writerThread_([writer = writer_.get()] { writer->Run(); }) {}

RecoveryFile::~RecoveryFile() {
  queue_->Stop();
  writerThread_.join();
}

void RecoveryFile::Appended(const SharedBytes& bytes) {
  if (queue_->Append(bytes)) journal_->Start();
}

void RecoveryFile::Edited(TextSnapshot text) { queue_->Edit(std::move(text)); }

void RecoveryFile::WaitInPlace() { queue_->WaitInPlace(); }

bool RecoveryFile::EnsureOnDisk() { return queue_->Flush(); }

std::string RecoveryFile::Name() const { return queue_->PlacedName(); }

void RecoveryFile::Discard() { queue_->Discard(); }
