/*
 * Counts the uninterruptible sleeps of another process by running perf beside it and reading the
 * file perf leaves. The constructor returns while perf is still counting; Counts waits for it to
 * end and parses the result. When perf cannot start or fails, the caller gets an empty result
 * instead of an exception, so a benchmark can go on without this figure.
 */
#include "bench/DiskWaits.h"

#include <fstream>
#include <stdexcept>
#include <string>

DiskWaits::DiskWaits(pid_t pid, std::chrono::milliseconds stretch, std::filesystem::path file)
    : file_(std::move(file)) {
  // perf counts for as long as the sleep command it runs, so 2500 ms is passed on as "2.500000".
  const std::string seconds = std::to_string(static_cast<double>(stretch.count()) / 1e3);
  // A task that sleeps in state D (2) waits for the disk, not for an event.
  try {
    perf_.emplace(ChildProcess::Launch{
        .argv = {"perf", "stat", "-x", ",", "--per-thread", "-e", "sched:sched_switch", "--filter", "prev_state == 2",
                 "-p", std::to_string(pid), "-o", file_.string(), "--", "sleep", seconds},
        .cwd = file_.parent_path(),
        .errFile = file_.string() + ".stderr",
        .ownGroup = true});
  } catch (const std::runtime_error&) {
    perf_.reset();
  }
}

std::optional<std::map<pid_t, long>> DiskWaits::Counts() {
  if (!perf_ || perf_->WaitFor(std::chrono::seconds(30)) != ExitStatus{true, 0}) return std::nullopt;
  // Lines such as "omvi_32-4711,30,,sched:sched_switch,...": thread, count.
  std::map<pid_t, long> counts;
  std::ifstream in(file_);
  for (std::string line; std::getline(in, line);) {
    const std::size_t comma = line.find(',');
    // Searching backwards from the comma finds the last dash before it, so a dash in the thread's
    // name does no harm: "my-app-4711,30" still gives thread 4711.
    const std::size_t dash = line.rfind('-', comma);
    if (comma == std::string::npos || dash == std::string::npos || line.find("sched_switch") == std::string::npos)
      continue;
    try {
      // The right side of the assignment is evaluated first, so a count that is no number throws
      // before the map gets an entry for that thread.
      counts[static_cast<pid_t>(std::stol(line.substr(dash + 1, comma - dash - 1)))] =
          std::stol(line.substr(comma + 1));
    } catch (const std::logic_error&) {
      // "<not counted>": the thread was gone, or never switched.
    }
  }
  if (counts.empty()) return std::nullopt;
  return counts;
}
