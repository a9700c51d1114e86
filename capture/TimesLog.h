// The times file beside a capture file, where OMVI_TIMESTAMPS=1 asks for it:
// `cap.txt.times`, one line for each received line with the local time its
// first byte was read, after a line for the run's start; a device that goes
// away and comes back adds a line each. It is appended to, never rewritten,
// and written and flushed on a thread of its own within a second, with a
// record that proves its whole part, as the recovery file is. Where the
// capture file's folder takes no new file it goes to the state folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/OwnFiles.h"
#include "system/SharedBytes.h"

class DurableFile;

// True when OMVI_TIMESTAMPS is set to anything but 0.
bool TimesLogWanted();

// The names the times file of a capture file may have, in the order they are
// tried: beside it, then in the state folder.
std::vector<std::string> TimesFileNames(const std::string& captureFile);

class TimesLog {
 public:
  using Report = std::function<void(const std::string&)>;

  // Opens the times file on its own thread and begins it with the run's
  // line: the time now, the settings argument, the device, the capture file.
  // A new one gets `permissions`. `report` tells standard error, from that
  // thread.
  TimesLog(const std::string& captureFile, file_system::FilePermissions permissions,
           const std::string& settingsArgument, const std::string& device, Report report);
  // The line in progress, as the last of the run; all of it flushed.
  ~TimesLog();
  TimesLog(const TimesLog&) = delete;
  TimesLog& operator=(const TimesLog&) = delete;

  // The UI thread's: bytes received, with when their reads came.
  void Received(const std::vector<SharedBytes>& pieces, const std::vector<ReadTime>& reads);
  // A line "# <time now> <what>", after the line in progress, which it ends.
  void Note(const std::string& what);

 private:
  struct Item {
    std::vector<SharedBytes> pieces;
    std::vector<ReadTime> reads;
    std::chrono::system_clock::time_point at;
    std::string note;  // set for a note
  };

  void Run();
  bool Open();

  const std::string captureFile_;
  const file_system::FilePermissions permissions_;
  const std::string firstLine_;
  const Report report_;

  std::mutex mutex_;  // guards the two below
  std::condition_variable wake_;
  std::deque<Item> items_;
  bool stop_ = false;

  std::unique_ptr<DurableFile> file_;  // the thread's alone
  std::string name_;
  std::thread thread_;
};
