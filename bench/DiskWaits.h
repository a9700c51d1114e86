// How often each thread of a process went to sleep in the kernel without
// waiting for an event (uninterruptible sleep: for the disk, as in fdatasync,
// or for a kernel lock) over a stretch of time, counted by perf on the
// scheduler's switch tracepoint. The context switch counters of /proc count
// these as voluntary, like a wake-up by an event; this tells the two apart.
// perf and its tracepoints need the rights to trace.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "testbed/ChildProcess.h"

class DiskWaits {
 public:
  // Starts counting now, for `stretch`; the count goes to `file`.
  DiskWaits(pid_t pid, std::chrono::milliseconds stretch, std::filesystem::path file);
  DiskWaits(const DiskWaits&) = delete;
  DiskWaits& operator=(const DiskWaits&) = delete;

  // Per thread id, once the stretch is over; nothing when perf could not count.
  std::optional<std::map<pid_t, long>> Counts();

 private:
  std::filesystem::path file_;
  std::optional<ChildProcess> perf_;
};
