/*
 * Sends numbered pieces to several lines from one thread at fixed deadlines. Run makes each piece
 * once, feeds it to every line and counts the tick before it sleeps; Stop sets a flag that Run
 * sees after its current sleep, then joins.
 */
#include "bench/PacedFeed.h"

#include <time.h>

#include <cstdio>

PacedFeed::PacedFeed(std::vector<WatchedLine*> lines, std::chrono::nanoseconds period,
                     std::function<std::string(long)> piece)
    : lines_(std::move(lines)), period_(period), piece_(std::move(piece)), thread_(&PacedFeed::Run, this) {}

PacedFeed::~PacedFeed() { Stop(); }

void PacedFeed::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PacedFeed::Run() {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long long period = period_.count();
  for (long n = 0; !stop_; ++n) {
    const std::string piece = piece_(n);
    for (WatchedLine* line : lines_) line->Feed(piece);
    ticks_ = n + 1;
    // Absolute deadlines, so that a late tick does not shift the ones after it.
    const long long nanos = next.tv_nsec + period;
    // Carries whole seconds: 998000000 ns plus a period of 3211805 ns becomes one second more and
    // 1211805 ns.
    next.tv_sec += static_cast<time_t>(nanos / 1000000000);
    next.tv_nsec = static_cast<long>(nanos % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
  }
}

std::string MeasurementLine(long n, std::size_t bytes) {
  char head[32];
  const int length = std::snprintf(head, sizeof head, "%08ld;+", n % 100000000);
  std::string line(head, static_cast<std::size_t>(length));
  const std::string pattern = "0123.4567;-0089.1011;mV;OK;";
  while (line.size() + 2 < bytes) line += pattern[line.size() % pattern.size()];
  // Leaves room for CR LF: for 37 bytes the text is cut to 35.
  line.resize(bytes - 2);
  return line + "\r\n";
}
