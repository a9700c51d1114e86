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
    running = std::move(thread_);
  }
  if (running.joinable()) running.join();
}

void RecoveryJournal::Remove() {
  if (name_.empty()) return;
  DurableFile::Remove(name_);
  file_system::SyncFolderOf(name_);
}

bool RecoveryJournal::Make() {
  for (const std::string& candidate : recoveryNames_) {
    MakeFolderFor(candidate);
    const std::string name = RecoveryJournalName(candidate);
    if (auto made = DurableFile::Create(name, name, permissions_)) {
      file_system::SyncFolderOf(name);
      name_ = name;
      file_ = std::move(made);
      return true;
    }
  }
  report_("No recovery journal can be made for " + captureFile_ +
          "; what arrives while the recovery file is filled is kept in memory only until the fill is done");
  return false;
}

void RecoveryJournal::Run() {
  std::size_t taken = 0;
  bool failed = false;
  auto lastSync = recovery::Clock::time_point::min();
  while (const auto pieces = queue_.NextForJournal(taken, lastSync + recovery::kSyncDelay)) {
    if (failed) continue;
    const bool made = file_ != nullptr;
    failed = !made && !Make();
    for (const SharedBytes& piece : *pieces) failed = failed || !file_->Write(piece.bytes);
    failed = failed || !file_->Sync();
    lastSync = recovery::Clock::now();
    if (failed && (made || file_))
      report_("The recovery journal " + name_ +
              " cannot be written; what arrives while the recovery file is filled is kept in memory only until the "
              "fill is done");
  }
  file_.reset();
}
