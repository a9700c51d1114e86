// What a process's threads have cost so far, read from /proc: CPU time to the
// nanosecond and context switches, per thread, so that two readings give what
// a stretch of time cost even while threads come and go.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

struct ThreadCost {
  std::string name;
  std::uint64_t cpuNs = 0;
  long voluntary = 0;    // the thread went to sleep: one wakeup each
  long involuntary = 0;  // the thread was put aside while it could run
};

using ProcessCost = std::map<pid_t, ThreadCost>;

ProcessCost ReadProcessCost(pid_t pid);

// What `after` holds beyond `before`; a thread new since `before` counts whole.
ProcessCost CostBetween(const ProcessCost& before, const ProcessCost& after);

ThreadCost Total(const ProcessCost& cost);

// The process's resident memory now (VmRSS), in MiB.
double ResidentMiB(pid_t pid);
