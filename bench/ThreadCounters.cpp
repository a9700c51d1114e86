/*
 * Reads per-thread costs from /proc and subtracts or sums them. ReadProcessCost builds a map by
 * thread id, CostBetween compares two such maps, and Total folds one into a single cost whose name
 * stays empty. A thread that has ended is no longer listed, so later readings lack its cost.
 */
#include "bench/ThreadCounters.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

ThreadCost ReadThread(const std::filesystem::path& task) {
  ThreadCost cost;
  std::getline(std::ifstream(task / "comm"), cost.name);
  std::ifstream(task / "schedstat") >> cost.cpuNs;
  std::ifstream status(task / "status");
  for (std::string line; std::getline(status, line);) {
    const std::string_view text(line);
    auto value = [&](std::string_view key) { return std::stol(line.substr(key.size())); };
    // The key must open the line, so the nonvoluntary line does not match here as well.
    if (text.starts_with("voluntary_ctxt_switches:")) cost.voluntary = value("voluntary_ctxt_switches:");
    if (text.starts_with("nonvoluntary_ctxt_switches:")) cost.involuntary = value("nonvoluntary_ctxt_switches:");
  }
  return cost;
}

}  // namespace

ProcessCost ReadProcessCost(pid_t pid) {
  ProcessCost cost;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // With the error code, a process already gone gives an empty map instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    cost[static_cast<pid_t>(std::stol(task.path().filename().string()))] = ReadThread(task.path());
  }
  return cost;
}

ProcessCost CostBetween(const ProcessCost& before, const ProcessCost& after) {
  ProcessCost cost;
  // Threads found only in `before` drop out; one at 5 ms before and 8 ms after counts 3 ms.
  for (const auto& [tid, now] : after) {
    ThreadCost delta = now;
    if (const auto then = before.find(tid); then != before.end()) {
      delta.cpuNs -= then->second.cpuNs;
      delta.voluntary -= then->second.voluntary;
      delta.involuntary -= then->second.involuntary;
    }
    cost[tid] = delta;
  }
  return cost;
}

ThreadCost Total(const ProcessCost& cost) {
  ThreadCost total;
  for (const auto& [tid, thread] : cost) {
    total.cpuNs += thread.cpuNs;
    total.voluntary += thread.voluntary;
    total.involuntary += thread.involuntary;
  }
  return total;
}

double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel gives kB, so 51200 becomes 50 MiB.
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}
