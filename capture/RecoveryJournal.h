// The journal beside the recovery file while it is first filled: what arrives
// meanwhile, written and flushed within a second on a thread of its own, so
// that a fill of a large text that waits long for a slow disk loses nothing
// the capture file followed by the journal would not hold. Its flushes run on
// a second thread: on a disk that flushes whole (exFAT, vfat) they wait behind
// the fill's, and the arrivals go on being written and claimed meanwhile, so
// that a kill loses at most the last quarter second.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/OwnFiles.h"

class DurableFile;
class RecoveryQueue;

class RecoveryJournal {
 public:
  using Report = std::function<void(const std::string&)>;

  // The journal goes beside the first of `recoveryNames` that takes it, with
  // the capture file's `permissions`; it takes the fill's arrivals from `queue`.
  RecoveryJournal(RecoveryQueue& queue, const std::string& captureFile, std::vector<std::string> recoveryNames,
                  const file_system::FilePermissions& permissions, Report report);
  ~RecoveryJournal();
  RecoveryJournal(const RecoveryJournal&) = delete;
  RecoveryJournal& operator=(const RecoveryJournal&) = delete;

  // Any thread, at each arrival of the fill: the first starts the journal's
  // thread, as a fill that is soon done needs neither it nor its file.
  void Start();
  // Once the fill has ended: waits for the journal's last write. It starts
  // no more after this.
  void Stop();
  // After Stop: removes the journal's file, if one was made.
  void Remove();

 private:
  void Run();
  void RunFlushes();
  bool Make();
  void Fail(const std::string& why);

  RecoveryQueue& queue_;
  const std::string captureFile_;
  const std::vector<std::string> recoveryNames_;
  const file_system::FilePermissions permissions_;
  const Report report_;

  std::mutex threadMutex_;  // guards the thread's start against Stop
  std::thread thread_;
  bool stopped_ = false;

  // Shared by the writing and the flushing thread; the name and the file
  // stay once made, until Stop has joined both.
  std::mutex fileMutex_;
  std::condition_variable flushWake_;
  std::unique_ptr<DurableFile> file_;
  std::string name_;
  std::thread flusher_;
  bool writing_ = true;
  bool failed_ = false;
};
