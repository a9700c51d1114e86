/*
 * Plays the instrument in a single thread around one poll loop. Each round queues what has fallen
 * due into pending_, waits for the line or the next due time, then receives and transmits.
 * Received bytes are searched for the two sequences, and started_ and stopped_ then decide what
 * the following rounds queue: lines or a burst after the start, the answer after the stop. A deaf
 * run takes a path of its own and shares only the recording of bytes.
 */
#include "tools/InstrumentSession.h"

#include "tools/LineSettings.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

namespace {

const std::string startSequence = "\x1b\x02\r";
const std::string stopSequence = "\x1b\x03\r";
constexpr std::size_t burstChunk = 64 * 1024;

// A negative fd means no copy is wanted. Partial writes are carried on with; an error other than
// EINTR is reported and the rest dropped.
void writeAll(int fd, const char* data, std::size_t size) {
  while (fd >= 0 && size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      std::perror("omvi_devsim: write");
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

// Keeps references to line and options, so both must outlive the session.
InstrumentSession::InstrumentSession(PseudoTerminal& line, const DevsimOptions& options, LineSource source,
                                     int recordFd, int sentFd)
    : line_(line),
      options_(options),
      source_(std::move(source)),
      recordFd_(recordFd),
      sentFd_(sentFd),
      burstLeft_(options.burst) {}

int InstrumentSession::run(const volatile std::sig_atomic_t& interrupted) {
  if (options_.deafMs >= 0) return runDeaf(interrupted);
  deadline_ =
      options_.timeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(options_.timeoutMs) : Clock::time_point::max();
  for (;;) {
    if (interrupted) return 0;
    const auto now = Clock::now();
    if (now >= deadline_) {
      std::fputs("omvi_devsim: time limit reached\n", stderr);
      return 3;
    }
    // Must come before the vanish test and the choice of POLLOUT, as both look at what is pending.
    queueDueOutput(now);
    if (vanishDue(now)) {
      line_.ReleaseSlave();
      line_.CloseMaster();
      return 0;
    }
    pollfd watch{line_.Master(), POLLIN, 0};
    // Asked for only while bytes wait; a line ready for writing would otherwise wake poll at once
    // in every round.
    if (pendingSent_ < pending_.size()) watch.events |= POLLOUT;
    if (poll(&watch, 1, pollTimeout(now)) < 0) {
      if (errno == EINTR) continue;
      std::perror("omvi_devsim: poll");
      return 1;
    }
    // Receiving goes first, so that a stop sequence can clear pending_ before transmit would send
    // from it. A hangup also leads to the read, which takes any bytes left before it reports the
    // end.
    if (watch.revents & (POLLIN | POLLHUP)) receive();
    if (watch.revents & POLLOUT) transmit();
    if (hungUp_) {
      recordClose();
      return 0;
    }
  }
}

// Writes nothing unless a stop sequence came. With the last byte sent 12 ms after the stop and the
// close at 40 ms, the line is "closed=40 last-sent=12"; without an answer last-sent is 0.
void InstrumentSession::recordClose() const {
  if (options_.closed.empty() || !stopped_) return;
  const auto after = [this](Clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(moment - stoppedAt_).count();
  };
  std::ofstream(options_.closed) << "closed=" << after(Clock::now())
                                 << " last-sent=" << (answered_ > 0 ? after(lastSentAt_) : 0) << '\n';
}

// We hold the device all along, so the line never hangs up in between.
int InstrumentSession::runDeaf(const volatile std::sig_atomic_t& interrupted) {
  // Sleeps in slices of at most 50 ms, so that an interruption is noticed soon. Rounding up keeps
  // a rest below 1 ms from becoming a wait of 0.
  const auto wake = Clock::now() + std::chrono::milliseconds(options_.deafMs);
  while (!interrupted && Clock::now() < wake)
    poll(nullptr, 0,
         static_cast<int>(
             std::min<long long>(50, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count())));
  char buffer[65536];
  pollfd watch{line_.Master(), POLLIN, 0};
  // Ends once the line has been quiet for 200 ms. An interruption during the sleep still leads
  // here.
  while (poll(&watch, 1, 200) > 0) {
    const ssize_t got = read(line_.Master(), buffer, sizeof buffer);
    if (got <= 0) break;
    writeAll(recordFd_, buffer, static_cast<std::size_t>(got));
  }
  return 0;
}

// Reads until nothing is left, so the master must be non-blocking or the last read would hang. An
// end of the line counts as a hangup only once we no longer hold the device ourselves.
void InstrumentSession::receive() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(line_.Master(), buffer, sizeof buffer);
    if (got > 0) {
      writeAll(recordFd_, buffer, static_cast<std::size_t>(got));
      noticeSequences(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EIO: no one holds the device any more.
    if (got == 0 || errno == EIO) hungUp_ = !line_.HoldsSlave();
    return;
  }
}

void InstrumentSession::noticeSequences(const char* data, std::size_t size) {
  recent_.append(data, size);
  if (!started_ && recent_.find(startSequence) != std::string::npos) {
    started_ = true;
    // Makes the first line due at once.
    nextLineAt_ = Clock::now();
    // The program has set the device up and holds it open, so its
    // closing it is now a hangup.
    if (!options_.settings.empty()) std::ofstream(options_.settings) << describeLineSettings(line_.Master()) << '\n';
    line_.ReleaseSlave();
  }
  if (!stopped_ && recent_.find(stopSequence) != std::string::npos) {
    stopped_ = true;
    // Drops what the terminal has not yet taken, so that the answer starts with an empty queue.
    pending_.clear();
    pendingSent_ = 0;
    stoppedAt_ = Clock::now();
    nextAnswerAt_ = stoppedAt_ + std::chrono::milliseconds(options_.answerDelayMs);
  }
  // Two bytes are one fewer than a sequence has: enough to complete one cut after "1B 02", too few
  // to match the same one twice. A longer sequence needs more kept here.
  recent_.erase(0, recent_.size() - std::min<std::size_t>(recent_.size(), 2));
}

void InstrumentSession::queueDueOutput(Clock::time_point now) {
  if (stopped_) return queueDueAnswer(now);
  if (!started_) return;
  if (options_.burst >= 0) {
    // Emptied only when all of it is sent, because pendingSent_ counts from the front of pending_.
    if (pendingSent_ == pending_.size()) {
      pending_.clear();
      pendingSent_ = 0;
    }
    // A file runs out; generated lines never do.
    while (burstLeft_ > 0 && !source_.exhausted() && pending_.size() < burstChunk) {
      std::string line = source_.next();
      // The last line is cut to fit: with 20 bytes left and lines of 16, one goes whole and then 4
      // bytes of the next.
      const auto take = static_cast<std::size_t>(std::min<long long>(burstLeft_, static_cast<long long>(line.size())));
      pending_.append(line, 0, take);
      burstLeft_ -= static_cast<long long>(take);
    }
    return;
  }
  while (!source_.exhausted() && now >= nextLineAt_ &&
         (options_.vanishAfter < 0 || linesQueued_ < options_.vanishAfter)) {
    pending_ += source_.next();
    ++linesQueued_;
    // Counted from the due time, not from now, so lateness does not add up. At 500 ms, a wake-up
    // 1200 ms after the start queues the lines due at 500 and 1000 together.
    nextLineAt_ += std::chrono::milliseconds(options_.intervalMs);
  }
}

// Digits, one a millisecond; a late wake-up sends what is due at once.
void InstrumentSession::queueDueAnswer(Clock::time_point now) {
  while (answered_ < options_.answer && now >= nextAnswerAt_) {
    pending_ += static_cast<char>('0' + answered_ % 10);
    ++answered_;
    nextAnswerAt_ += std::chrono::milliseconds(1);
  }
}

// nextLineAt_ already lies one interval past the last line queued: two lines at 500 ms go out at 0
// and 500, and the line closes at 1000, provided all is sent.
bool InstrumentSession::vanishDue(Clock::time_point now) const {
  return started_ && options_.vanishAfter >= 0 && linesQueued_ >= options_.vanishAfter &&
         pendingSent_ == pending_.size() && now >= nextLineAt_;
}

void InstrumentSession::transmit() {
  while (pendingSent_ < pending_.size()) {
    const ssize_t written = write(line_.Master(), pending_.data() + pendingSent_, pending_.size() - pendingSent_);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) std::perror("omvi_devsim: send");
      return;
    }
    // Copies just the bytes the terminal accepted; after EAGAIN the rest waits for the next
    // POLLOUT.
    writeAll(sentFd_, pending_.data() + pendingSent_, static_cast<std::size_t>(written));
    pendingSent_ += static_cast<std::size_t>(written);
    lastSentAt_ = Clock::now();
  }
}

int InstrumentSession::pollTimeout(Clock::time_point now) const {
  auto until = deadline_;
  const bool vanishing = options_.vanishAfter >= 0 && linesQueued_ >= options_.vanishAfter;
  const bool lineAhead = !source_.exhausted() && !vanishing;
  // While bytes are unsent a due vanish must not shorten the wait, or poll would return at once
  // until they are gone; POLLOUT does the waking instead.
  const bool drained = pendingSent_ == pending_.size();
  if (started_ && !stopped_ && options_.burst < 0 && (lineAhead || (vanishing && drained)))
    until = std::min(until, nextLineAt_);
  if (stopped_ && answered_ < options_.answer) until = std::min(until, nextAnswerAt_);
  if (until == Clock::time_point::max()) return -1;
  // Rounded up, since 0.4 ms cut to 0 would spin until the moment came. A moment already past
  // gives 0, and the cap at a minute just costs an extra round.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
}
