/*
 * Keeps a log of received lines and notes without making the caller wait for the disk. Received
 * and Note put items in a queue under the mutex; Run, on the object's own thread, opens the file,
 * takes the whole queue at once, turns it into text through TimesLines and writes and flushes it.
 * Flushes are spaced by recovery::kSyncDelay. If the file cannot be opened or a write fails, the
 * thread goes on emptying the queue but keeps nothing. The destructor lets the thread finish what
 * is queued.
 */
#include "capture/TimesLog.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "capture/RecoveryPlaces.h"
#include "capture/RecoveryQueue.h"
#include "capture/TimesLines.h"
#include "system/DurableFile.h"
#include "system/OwnFiles.h"
#include "system/Paths.h"

namespace {

constexpr std::string_view kRecoverySuffix = ".recovery";

}  // namespace

// Unset, empty and exactly "0" mean no; "00" would mean yes.
bool TimesLogWanted() {
  const char* setting = std::getenv("OMVI_TIMESTAMPS");
  return setting != nullptr && *setting != '\0' && std::string_view(setting) != "0";
}

std::vector<std::string> TimesFileNames(const std::string& captureFile) {
  std::vector<std::string> names;
  for (const RecoveryPlace& place : RecoveryPlaces(ResolvePath(captureFile).path)) {
    if (place.recoveryFile.empty()) continue;
    // Relies on the name ending in the recovery suffix, which is cut off by length:
    // "cap.txt.recovery" becomes "cap.txt.times".
    names.push_back(place.recoveryFile.substr(0, place.recoveryFile.size() - kRecoverySuffix.size()) + ".times");
  }
  return names;
}

TimesLog::TimesLog(const std::string& captureFile, file_system::FilePermissions permissions,
                   const std::string& settingsArgument, const std::string& device, Report report)
    : captureFile_(captureFile),
      permissions_(permissions),
      firstLine_("# " + TimeText(std::chrono::system_clock::now()) + " " + settingsArgument + " " + device + " " +
                 captureFile + "\r\n"),
      report_(std::move(report)),
      thread_([this] { Run(); }) {}

TimesLog::~TimesLog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // Must come before the members go, as Run uses them until it returns.
  thread_.join();
}

void TimesLog::Received(const std::vector<SharedBytes>& pieces, const std::vector<ReadTime>& reads) {
  if (pieces.empty()) return;
  // Copied and timed before the lock is taken, to hold it only for the push. The time serves bytes
  // that no entry in `reads` covers.
  Item item{pieces, reads, std::chrono::system_clock::now(), {}};
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = items_.empty();
    items_.push_back(std::move(item));
  }
  // A queue that was not empty has already had its wake-up.
  if (first) wake_.notify_one();
}

void TimesLog::Note(const std::string& what) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back({{}, {}, std::chrono::system_clock::now(), what});
  }
  wake_.notify_one();
}

// Beside the capture file where that folder takes it, whether a file is
// there or made anew; else in the state folder.
bool TimesLog::Open() {
  const std::vector<std::string> names = TimesFileNames(captureFile_);
  // Set when something other than an own file holds the first name; the later report then does not
  // blame the folder.
  bool planted = false;
  for (const std::string& name : names) {
    MakeFolderFor(name);
    DurableFile::Continued continued = DurableFile::Continue(name, permissions_);
    if (!continued.file) {
      if (continued.found != file_system::Found::Nothing && continued.found != file_system::Found::OwnFile) {
        report_(file_system::LeftAlone(name, continued.found));
        planted = planted || name == names.front();
      }
      continue;
    }
    if (continued.cut != 0)
      report_("The times file " + name + " ended in " + std::to_string(continued.cut) +
              " bytes that were never flushed to the disk; they are left out");
    if (continued.record == DurableFile::WholePart::Kind::Unproven)
      report_("The record beside the times file " + name + " proves none of it; it is kept as it is");
    if (name != names.front())
      report_("The times file of " + captureFile_ + " goes to " + name +
              (planted ? "" : ": the folder of the capture file takes no new file"));
    file_ = std::move(continued.file);
    name_ = name;
    return true;
  }
  report_("No times file can be made for " + captureFile_ + "; the times of what arrives are not kept");
  return false;
}

void TimesLog::Run() {
  const bool open = Open();
  TimesLines lines;
  std::string out = firstLine_;
  // Set one delay back so that the run's first line is written without waiting.
  auto lastSync = recovery::Clock::now() - recovery::kSyncDelay;
  bool failed = !open;
  for (;;) {
    std::deque<Item> items;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      // Skipped in the first round, when `out` already holds the run's first line.
      if (out.empty()) wake_.wait(lock, [this] { return stop_ || !items_.empty(); });
      // What comes within the flush's pace shares its flush.
      wake_.wait_until(lock, lastSync + recovery::kSyncDelay, [this] { return stop_; });
      items.swap(items_);
      // Read under the same lock as the swap, so a stopping round has everything queued before the
      // stop.
      stopping = stop_;
    }
    // Nothing to keep them in: what arrives only goes.
    if (failed) {
      // Left filled, `out` would skip the wait above and keep the loop spinning.
      out.clear();
      if (stopping) return;
      continue;
    }
    for (const Item& item : items) {
      if (!item.note.empty()) {
        // Ends a half-received line so that the note gets a line of its own; the rest of that line
        // then starts anew with its own time.
        lines.EndLine(out);
        out += "# " + TimeText(item.at) + " " + item.note + "\r\n";
      } else {
        lines.Take(item.pieces, item.reads, item.at, out);
      }
    }
    if (stopping) lines.EndLine(out);
    if (!out.empty()) {
      failed = !file_->Write(out) || !file_->Sync();
      if (failed) {
        file_->CutToWritten();
        report_("The times file " + name_ + " cannot be written; the times of what arrives from now on are not kept");
      }
      lastSync = recovery::Clock::now();
    }
    out.clear();
    if (stopping) return;
  }
}
