#pragma once

#include "testbed/PseudoTerminal.h"
#include "tools/DevsimOptions.h"
#include "tools/LineSource.h"

#include <chrono>
#include <csignal>
#include <string>

// One run of the instrument on its line: wait for the start sequence, send,
// stop at the stop sequence, end when the program lets go of the line.
class InstrumentSession {
 public:
  using Clock = std::chrono::steady_clock;

  InstrumentSession(PseudoTerminal& line, const DevsimOptions& options, LineSource source, int recordFd, int sentFd);

  // Returns the exit code: 0 when the program closed the line, the
  // instrument vanished or a signal ended it, 3 on the time limit.
  int run(const volatile std::sig_atomic_t& interrupted);

 private:
  int runDeaf(const volatile std::sig_atomic_t& interrupted);
  void receive();
  void noticeSequences(const char* data, std::size_t size);
  void queueDueOutput(Clock::time_point now);
  void queueDueAnswer(Clock::time_point now);
  void recordClose() const;
  bool vanishDue(Clock::time_point now) const;
  void transmit();
  int pollTimeout(Clock::time_point now) const;

  PseudoTerminal& line_;
  const DevsimOptions& options_;
  LineSource source_;
  int recordFd_;
  int sentFd_;

  Clock::time_point deadline_;
  bool started_ = false;
  bool stopped_ = false;
  bool hungUp_ = false;
  std::string recent_;  // the last bytes received, for sequences cut apart
  Clock::time_point nextLineAt_;
  int linesQueued_ = 0;
  long long burstLeft_ = 0;
  std::string pending_;
  std::size_t pendingSent_ = 0;
  Clock::time_point stoppedAt_;
  Clock::time_point nextAnswerAt_;
  int answered_ = 0;
  Clock::time_point lastSentAt_;
};
