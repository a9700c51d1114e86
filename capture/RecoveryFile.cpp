#include "capture/RecoveryFile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include "capture/CaptureFile.h"
#include "capture/RecoveryPlaces.h"
#include "system/DurableFile.h"
#include "system/FileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

// A change reaches the disk this long after it was made at most, plus the
// time the writes before it take; flushes are at least this far apart, so
// changes within it share one. A change after a quiet spell is flushed at once.
constexpr std::chrono::milliseconds kSyncDelay{250};
// An edit is written once the text has been still for this long, and no
// later than kEditLatest after the first edit not yet written.
constexpr std::chrono::milliseconds kEditQuiet{200};
constexpr std::chrono::milliseconds kEditLatest{500};

struct Op {
  enum class Kind { Append, Flush, Discard };
  Kind kind;
  SharedBytes bytes;
};

}  // namespace

struct RecoveryFile::Shared : std::enable_shared_from_this<RecoveryFile::Shared> {
  Hooks hooks;
  std::string captureFile;
  std::vector<std::string> names;
  TextSnapshot loadedText;

  std::mutex mutex;
  std::condition_variable wake;     // the writer: something to do
  std::condition_variable settled;  // waiters: in place, or a flush done
  std::deque<Op> ops;
  bool stop = false;
  bool inPlace = false;
  bool whole = false;  // the file holds the whole text written so far
  std::string placed;  // the name the file was put in place under
  // The text as the last edit left it, while its rewrite waits for a quiet
  // moment; the appends queued meanwhile come after it.
  TextSnapshot editedText;
  bool editPending = false;
  Clock::time_point editDue;
  Clock::time_point editLatest;
  // While the loaded text is filled in, what arrives goes to the journal too.
  bool filling = true;
  bool journalClosing = false;
  std::vector<SharedBytes> arrivedWhileFilling;
  std::condition_variable journalWake;
  unsigned long long flushesAsked = 0;
  unsigned long long flushesDone = 0;
  // When the writer wakes by itself: time_point::max() while it waits for
  // work, min() while it works.
  Clock::time_point sleepsUntil = Clock::time_point::min();

  // The journal's thread, and what it leaves the fill once it is joined.
  std::thread journal;
  std::string journalName;
  // The arrivals the fill took from the journal.
  std::vector<SharedBytes> handedOver;

  // The writing thread's own.
  std::unique_ptr<DurableFile> file;
  std::string name;
  unsigned long long size = 0;
  bool unsynced = false;
  Clock::time_point syncDue;
  Clock::time_point lastSync;

  void Run();
  void Fill();
  void Journal();
  std::unique_ptr<DurableFile> MakeJournal();
  void CloseJournal();
  void Apply(Op& op);
  bool WriteWhole(const std::string& target, std::span<const std::string_view> text, bool fill = false);
  void Sync();
  void GiveUp(const std::string& why);
};

namespace {

void Push(RecoveryFile::Shared& shared, Op op) {
  shared.ops.push_back(std::move(op));
  shared.wake.notify_one();
}

bool OnlyAppends(const std::deque<Op>& ops) {
  return std::all_of(ops.begin(), ops.end(), [](const Op& op) { return op.kind == Op::Kind::Append; });
}

// Appends in a row of bytes that follow each other in memory become one, so
// that a burst costs one write per piece of memory it came in.
std::deque<Op> Joined(std::deque<Op> ops) {
  std::deque<Op> joined;
  for (Op& op : ops) {
    const bool follows = op.kind == Op::Kind::Append && !joined.empty() && joined.back().kind == Op::Kind::Append;
    if (!follows || !joined.back().bytes.Extend(op.bytes)) {
      joined.push_back(std::move(op));
    }
  }
  return joined;
}

}  // namespace

// Writes the pieces of `text` under the temporary name, flushes them and puts
// them in place as `target`; the new file then takes the place of the one
// being written. The first fill takes what arrived meanwhile too, from the
// journal, once its text is on the disk.
bool RecoveryFile::Shared::WriteWhole(const std::string& target, std::span<const std::string_view> text, bool fill) {
  const std::string temporary = RecoveryTemporaryName(target);
  auto fresh = DurableFile::Create(temporary, target, CaptureFileLook(captureFile));
  if (!fresh) return false;
  unsigned long long written = 0;
  bool ok = true;
  for (const std::string_view piece : text) {
    ok = ok && fresh->Write(piece);
    written += piece.size();
  }
  ok = ok && fresh->Sync();
  if (ok && fill) {
    CloseJournal();
    for (const SharedBytes& piece : handedOver) {
      ok = ok && fresh->Write(piece.bytes);
      written += piece.bytes.size();
    }
    if (!handedOver.empty()) ok = ok && fresh->Sync();
  }
  if (!ok) {
    fresh.reset();
    file_system::RemoveFile(temporary);
    DurableFile::RemoveOrphanRecord(target);
    return false;
  }
  // Windows renames nothing over a file still open.
  file.reset();
  if (!file_system::RenameReplacing(temporary, target)) {
    fresh.reset();
    file_system::RemoveFile(temporary);
    return false;
  }
  file_system::SyncFolderOf(target);
  file = std::move(fresh);
  name = target;
  size = written;
  unsynced = false;
  lastSync = Clock::now();
  return true;
}

void RecoveryFile::Shared::Fill() {
  for (const std::string& candidate : names) {
    MakeFolderFor(candidate);
    if (WriteWhole(candidate, loadedText.pieces, true)) break;
  }
  loadedText = {};
  // The fill holds what the journal holds now; without a fill the capture
  // file goes to its backup, so that the journal would follow nothing.
  CloseJournal();
  if (!journalName.empty()) {
    DurableFile::Remove(journalName);
    file_system::SyncFolderOf(journalName);
  }
  if (!file) {
    hooks.report("No recovery file can be made for " + captureFile +
                 "; what arrives is kept in memory only until the capture file is written");
  }
  {
    std::lock_guard lock(mutex);
    inPlace = true;
    whole = static_cast<bool>(file);
    if (file) placed = name;
  }
  settled.notify_all();
  hooks.runOnUiThread([weak = weak_from_this()] {
    if (const auto shared = weak.lock()) shared->hooks.inPlace();
  });
}

std::unique_ptr<DurableFile> RecoveryFile::Shared::MakeJournal() {
  for (const std::string& candidate : names) {
    MakeFolderFor(candidate);
    const std::string name = RecoveryJournalName(candidate);
    if (auto made = DurableFile::Create(name, name, CaptureFileLook(captureFile))) {
      file_system::SyncFolderOf(name);
      journalName = name;
      return made;
    }
  }
  hooks.report("No recovery journal can be made for " + captureFile +
               "; what arrives while the recovery file is filled is kept in memory only until the fill is done");
  return nullptr;
}

// Started, and its file made, at the first arrival of the fill, as a fill that
// is soon done needs neither.
void RecoveryFile::Shared::Journal() {
  std::unique_ptr<DurableFile> journalFile;
  std::size_t taken = 0;
  bool failed = false;
  auto lastSync = Clock::time_point::min();
  for (;;) {
    std::vector<SharedBytes> pieces;
    {
      std::unique_lock lock(mutex);
      journalWake.wait(lock, [&] { return journalClosing || arrivedWhileFilling.size() > taken; });
      // Arrivals close together share one flush.
      journalWake.wait_until(lock, lastSync + kSyncDelay, [&] { return journalClosing; });
      if (journalClosing) return;
      pieces.assign(arrivedWhileFilling.begin() + static_cast<std::ptrdiff_t>(taken), arrivedWhileFilling.end());
      taken = arrivedWhileFilling.size();
    }
    if (failed) continue;
    const bool made = journalFile != nullptr;
    if (!made) journalFile = MakeJournal();
    failed = !journalFile;
    for (const SharedBytes& piece : pieces) failed = failed || !journalFile->Write(piece.bytes);
    failed = failed || !journalFile->Sync();
    lastSync = Clock::now();
    if (failed && (made || journalFile))
      hooks.report("The recovery journal " + journalName +
                   " cannot be written; what arrives while the recovery file is filled is kept in memory only until "
                   "the fill is done");
  }
}

// Ends the journal: from now on arrivals wait for the recovery file alone, and
// `handedOver` holds every one the journal took.
void RecoveryFile::Shared::CloseJournal() {
  {
    std::lock_guard lock(mutex);
    if (!filling) return;
    filling = false;
    journalClosing = true;
    handedOver = std::move(arrivedWhileFilling);
    arrivedWhileFilling.clear();
    // The fill takes those queued, unless an edit's rewrite comes first: its
    // snapshot holds the arrivals before it, and those after it follow it.
    if (!editPending) std::erase_if(ops, [](const Op& op) { return op.kind == Op::Kind::Append; });
  }
  journalWake.notify_one();
  if (journal.joinable()) journal.join();
}

void RecoveryFile::Shared::GiveUp(const std::string& why) {
  // What is in the file stays: the text up to the failed write.
  if (file) file->Truncate(size);
  file.reset();
  {
    std::lock_guard lock(mutex);
    whole = false;
  }
  hooks.report("The recovery file " + name + " " + why + "; what arrives from now on is kept in memory only");
}

void RecoveryFile::Shared::Sync() {
  unsynced = false;
  lastSync = Clock::now();
  if (file && !file->Sync()) GiveUp("cannot be flushed to the disk");
}

void RecoveryFile::Shared::Apply(Op& op) {
  switch (op.kind) {
    case Op::Kind::Append:
      if (!file || op.bytes.bytes.empty()) return;
      if (!file->Write(op.bytes.bytes)) return GiveUp("cannot be written");
      size += op.bytes.bytes.size();
      if (!unsynced) {
        unsynced = true;
        syncDue = lastSync + kSyncDelay;
      }
      return;
    case Op::Kind::Flush:
      if (unsynced) Sync();
      return;
    case Op::Kind::Discard: {
      file.reset();
      unsynced = false;
      if (!name.empty()) DurableFile::Remove(name);
      name.clear();
      std::lock_guard lock(mutex);
      placed.clear();
      return;
    }
  }
}

void RecoveryFile::Shared::Run() {
  Fill();
  for (;;) {
    std::deque<Op> batch;
    std::optional<TextSnapshot> rewrite;
    bool stopping = false;
    {
      std::unique_lock lock(mutex);
      for (;;) {
        const auto now = Clock::now();
        // An edit waits for the text to be still, unless something needs the
        // file as it stands.
        if (editPending && (stop || !OnlyAppends(ops) || now >= editDue)) {
          rewrite = std::move(editedText);
          editedText = {};
          editPending = false;
          break;
        }
        if (stop || !OnlyAppends(ops)) break;
        if (unsynced && now >= syncDue) break;
        // Appends while a flush is due wait for it, and those after an edit
        // for its rewrite; the first is taken at once.
        if (!unsynced && !editPending && !ops.empty()) break;
        auto until = Clock::time_point::max();
        if (unsynced) until = syncDue;
        if (editPending && editDue < until) until = editDue;
        sleepsUntil = until;
        if (until == Clock::time_point::max()) wake.wait(lock);
        else wake.wait_until(lock, until);
        sleepsUntil = Clock::time_point::min();
      }
      if (!editPending) {
        batch = Joined(std::move(ops));
        ops.clear();
      }
      stopping = stop;
    }
    if (rewrite && file && !WriteWhole(name, rewrite->pieces)) GiveUp("cannot be rewritten");
    rewrite.reset();
    unsigned long long flushes = 0;
    for (Op& op : batch) {
      if (op.kind == Op::Kind::Flush) ++flushes;
      Apply(op);
    }
    if (unsynced && (stopping || Clock::now() >= syncDue)) Sync();
    if (flushes != 0) {
      {
        std::lock_guard lock(mutex);
        flushesDone += flushes;
      }
      settled.notify_all();
    }
    if (stopping && batch.empty()) return;
  }
}

RecoveryFile::RecoveryFile(const std::string& captureFile, std::vector<std::string> names, TextSnapshot loadedText,
                           Hooks hooks)
    : shared_(std::make_shared<Shared>()) {
  shared_->hooks = std::move(hooks);
  shared_->captureFile = captureFile;
  shared_->names = std::move(names);
  shared_->loadedText = std::move(loadedText);
  writer_ = std::thread([shared = shared_.get()] { shared->Run(); });
}

RecoveryFile::~RecoveryFile() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_one();
  writer_.join();
}

void RecoveryFile::Appended(const SharedBytes& bytes) {
  const auto now = Clock::now();
  bool wake = false;
  bool filling = false;
  {
    std::lock_guard lock(shared_->mutex);
    // The writer, when it wakes by itself in time for this, takes it then.
    wake = shared_->sleepsUntil > now + kSyncDelay;
    shared_->ops.push_back({Op::Kind::Append, bytes});
    filling = shared_->filling;
    if (filling) {
      shared_->arrivedWhileFilling.push_back(bytes);
      if (!shared_->journal.joinable()) {
        try {
          shared_->journal = std::thread([shared = shared_.get()] { shared->Journal(); });
        } catch (const std::system_error&) {
          // Kept in memory until the fill is done, as without a journal file.
        }
      }
    }
  }
  // Once the mutex is free, so that the writer does not wake only to wait for it.
  if (wake) shared_->wake.notify_one();
  if (filling) shared_->journalWake.notify_one();
}

void RecoveryFile::Edited(TextSnapshot text) {
  const auto now = Clock::now();
  std::lock_guard lock(shared_->mutex);
  // The snapshot holds every byte appended so far.
  std::erase_if(shared_->ops, [](const Op& op) { return op.kind == Op::Kind::Append; });
  shared_->editedText = std::move(text);
  if (!shared_->editPending) {
    shared_->editPending = true;
    shared_->editLatest = now + kEditLatest;
  }
  shared_->editDue = std::min(now + kEditQuiet, shared_->editLatest);
  shared_->wake.notify_one();
}

void RecoveryFile::WaitInPlace() {
  std::unique_lock lock(shared_->mutex);
  shared_->settled.wait(lock, [this] { return shared_->inPlace; });
}

bool RecoveryFile::EnsureOnDisk() {
  std::unique_lock lock(shared_->mutex);
  // The flush takes an edit that waits for its rewrite first.
  const unsigned long long ticket = ++shared_->flushesAsked;
  Push(*shared_, {Op::Kind::Flush, {}});
  shared_->settled.wait(lock, [&] { return shared_->flushesDone >= ticket; });
  return shared_->whole;
}

std::string RecoveryFile::Name() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->placed;
}

void RecoveryFile::Discard() {
  std::lock_guard lock(shared_->mutex);
  // Nothing queued for the file matters any more; flushes still report back.
  std::erase_if(shared_->ops, [](const Op& op) { return op.kind != Op::Kind::Flush; });
  shared_->editPending = false;
  shared_->editedText = {};
  Push(*shared_, {Op::Kind::Discard, {}});
}
