// An instrument at a line's own pace: the same piece of text goes to every
// line at each tick, ticks a fixed period apart, on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/WatchedLine.h"

class PacedFeed {
 public:
  // `piece(n)` is what tick n sends.
  PacedFeed(std::vector<WatchedLine*> lines, std::chrono::nanoseconds period, std::function<std::string(long)> piece);
  ~PacedFeed();
  PacedFeed(const PacedFeed&) = delete;
  PacedFeed& operator=(const PacedFeed&) = delete;

  // Ticks sent so far.
  long Ticks() const { return ticks_.load(); }
  void Stop();

 private:
  void Run();

  std::vector<WatchedLine*> lines_;
  std::chrono::nanoseconds period_;
  std::function<std::string(long)> piece_;
  std::atomic<long> ticks_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Measurement lines of exactly `bytes` bytes, CR LF included, numbered.
std::string MeasurementLine(long n, std::size_t bytes);
