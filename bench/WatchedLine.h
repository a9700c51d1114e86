// A serial line as the benchmarks give it to a reader: a pseudo-terminal in
// raw mode. The bench feeds the master side and watches what comes back: the
// start and stop sequences, and the moment the reader lets go of the line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testbed/PseudoTerminal.h"

class WatchedLine {
 public:
  using Clock = std::chrono::steady_clock;

  WatchedLine();
  ~WatchedLine();
  WatchedLine(const WatchedLine&) = delete;
  WatchedLine& operator=(const WatchedLine&) = delete;

  const std::string& Device() const { return line_.SlavePath(); }
  // The bench's own hold on the device, for a reader that takes it as its
  // standard input. Until it is let go the line never reads as hung up.
  int DeviceHold() const { return line_.Slave(); }
  void LetGo();

  // Queues the bytes and writes what the line takes now, never waiting; the
  // rest goes out with the next call. Feeding thread only.
  void Feed(std::string_view bytes);
  // Everything handed to Feed so far.
  const std::string& Fed() const { return fed_; }

  // When the bytes first came back from the reader; waits at most `limit`.
  std::optional<Clock::time_point> WaitFor(std::string_view bytes, std::chrono::milliseconds limit);
  // When the reader let go of the line (after LetGo); waits at most `limit`.
  std::optional<Clock::time_point> WaitForHangup(std::chrono::milliseconds limit);

 private:
  void Listen();

  PseudoTerminal line_;
  int wake_[2] = {-1, -1};
  std::string fed_;
  std::size_t written_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  // The size of received_ after each read, and when that read came.
  std::vector<std::pair<std::size_t, Clock::time_point>> reads_;
  std::optional<Clock::time_point> hangup_;
  std::thread listener_;
};
