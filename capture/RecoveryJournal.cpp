/*
 * Keeps what arrives during the fill on disk with two threads. Run takes new pieces from the
 * queue, writes and claims them, and RunFlushes syncs them at its own pace. Both share the file,
 * its name and the failure flag under fileMutex_, which is released during a sync so that writes
 * go on. Stop joins the writer, which joins the flusher, and only then may Remove read the name
 * without a lock.
 */
#include "capture/RecoveryJournal.h"

#include <system_error>

#include "capture/RecoveryPlaces.h"
#include "capture/RecoveryQueue.h"
#include "system/DurableFile.h"
#include "system/FileMove.h"

RecoveryJournal::RecoveryJournal(RecoveryQueue& queue, const std::string& captureFile,
                                 std::vector<std::string> recoveryNames,
                                 const file_system::FilePermissions& permissions, Report report)
    : queue_(queue),
      captureFile_(captureFile),
      recoveryNames_(std::move(recoveryNames)),
      permissions_(permissions),
      report_(std::move(report)) {}

RecoveryJournal::~RecoveryJournal() { Stop(); }

void RecoveryJournal::Start() {
  std::lock_guard lock(threadMutex_);
  // A late arrival must not start a thread that nobody would join after Stop.
  if (stopped_ || thread_.joinable()) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Kept in memory until the fill is done, as without a journal file.
  }
}

void RecoveryJournal::Stop() {
  std::thread running;
  {
    std::lock_guard lock(threadMutex_);
    stopped_ = true;
    // Joined outside the mutex, so that a Start meanwhile returns at once. The queue's EndFill has
    // to come first: until then Run keeps waiting for arrivals and the join would block. A second
    // Stop finds an empty thread and does nothing.
    running = std::move(thread_);
  }
  if (running.joinable()) running.join();
}

void RecoveryJournal::Remove() {
  if (name_.empty()) return;
  DurableFile::Remove(name_);
  file_system::SyncFolderOf(name_);
}

// With the file's mutex held.
bool RecoveryJournal::Make() {
  for (const std::string& candidate : recoveryNames_) {
    MakeFolderFor(candidate);
    const std::string name = RecoveryJournalName(candidate);
    if (auto made = DurableFile::Create(name, name, permissions_)) {
      file_system::SyncFolderOf(name);
      // Set before the flusher starts, which reads the file without a null check; the name also
      // lets Remove delete the file if that start fails.
      name_ = name;
      file_ = std::move(made);
      try {
        flusher_ = std::thread([this] { RunFlushes(); });
      } catch (const std::system_error&) {
        Fail("cannot be flushed");
        return false;
      }
      return true;
    }
  }
  report_("No recovery journal can be made for " + captureFile_ +
          "; what arrives while the recovery file is filled is kept in memory only until the fill is done");
  failed_ = true;
  return false;
}

// With the file's mutex held.
void RecoveryJournal::Fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  report_("The recovery journal " + name_ + " " + why +
          "; what arrives while the recovery file is filled is kept in memory only until the fill is done");
}

// Writes what arrives, a quarter second's arrivals at a time, and claims it
// at once; the flushes follow on their own thread.
void RecoveryJournal::Run() {
  std::size_t taken = 0;
  auto lastWrite = recovery::Clock::time_point::min();
  while (const auto pieces = queue_.NextForJournal(taken, lastWrite + recovery::kSyncDelay)) {
    lastWrite = recovery::Clock::now();
    std::lock_guard lock(fileMutex_);
    // After a failure the loop still takes pieces, so that it ends normally once the fill is over.
    if (failed_ || (!file_ && !Make())) continue;
    bool ok = true;
    for (const SharedBytes& piece : *pieces) ok = ok && file_->Write(piece.bytes);
    if (!ok || !file_->Claim(file_->WrittenSoFar())) Fail("cannot be written");
    flushWake_.notify_one();
  }
  {
    std::lock_guard lock(fileMutex_);
    writing_ = false;
  }
  flushWake_.notify_one();
  // The flusher syncs without the mutex, so the file may be released only after it has ended.
  if (flusher_.joinable()) flusher_.join();
  file_.reset();
}

// Flushes what was written, at most every quarter second; writes go on while
// a flush waits.
void RecoveryJournal::RunFlushes() {
  unsigned long long flushed = 0;
  auto lastFlush = recovery::Clock::time_point::min();
  std::unique_lock lock(fileMutex_);
  for (;;) {
    flushWake_.wait(lock, [&] { return !writing_ || (!failed_ && file_->WrittenSoFar().size > flushed); });
    flushWake_.wait_until(lock, lastFlush + recovery::kSyncDelay, [&] { return !writing_; });
    if (!writing_) return;
    // Noted before the mutex is released: if 100 bytes are written now and 40 more come during the
    // sync, only 100 count as flushed and the next round sees 140.
    const DurableFile::Written upTo = file_->WrittenSoFar();
    lock.unlock();
    const bool ok = file_->Sync(upTo);
    lastFlush = recovery::Clock::now();
    lock.lock();
    flushed = upTo.size;
    if (!ok) Fail("cannot be flushed to the disk");
  }
}
