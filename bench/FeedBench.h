// The program, picocom and cat reading the same paced feed side by side, each
// on its own pseudo-terminal: what each costs while the feed runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/ThreadCounters.h"

struct FeedPlan {
  int baud = 115200;
  std::chrono::nanoseconds period{};
  std::function<std::string(long)> piece;  // what tick n sends
  std::chrono::milliseconds warmUp{};      // before the measured stretch
  std::chrono::milliseconds window{};      // the measured stretch
  bool diskWaits = false;                  // count the program's threads' waits in the kernel too
};

struct ReaderCost {
  ProcessCost threads;    // over the measured stretch
  bool complete = false;  // its file holds every byte fed, in order
};

struct FeedResult {
  double seconds = 0;  // the measured stretch
  long arrivals = 0;   // pieces fed in it
  ReaderCost program, picocom, cat;
  pid_t programPid = 0;
  // Per thread of the program, its uninterruptible sleeps in the stretch,
  // when asked for and perf could count them.
  std::optional<std::map<pid_t, long>> programDiskWaits;
  ThreadCost display;
  std::string programErrors;  // what the program wrote to standard error
};

struct BenchSetup {
  std::filesystem::path buildDir;
  std::filesystem::path folder;  // scratch, one per run
  std::string display;
};

// `programEnv` goes to the program on top of what the run sets.
FeedResult MeasureFeed(const BenchSetup& setup, const FeedPlan& plan, pid_t displayPid,
                       const std::vector<std::pair<std::string, std::string>>& programEnv = {});
