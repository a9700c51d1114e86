/*
 * Simulates a serial device in memory, with one mutex over all its state and one condition
 * variable for its waits. The test's calls change the state and wake the port's threads, which
 * recheck their own conditions. Bytes pass from Arrive through Read, and from Write to Written.
 * Going away, failing writes and interruption are permanent; only the DTR hold can be undone.
 */
#include "tests/support/ScriptedCore.h"

#include <algorithm>
#include <thread>

void ScriptedCore::Arrive(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  unread_.append(bytes);
  changed_.notify_all();
}

void ScriptedCore::SetDsr(bool raised) {
  const std::lock_guard lock(mutex_);
  // Wakes nobody, as no wait here depends on DSR; the port sees the change when it next asks.
  dsr_ = raised;
}

void ScriptedCore::GoAway() {
  const std::lock_guard lock(mutex_);
  gone_ = true;
  changed_.notify_all();
}

void ScriptedCore::FailWrites() {
  const std::lock_guard lock(mutex_);
  writesFail_ = true;
}

void ScriptedCore::Advance(std::chrono::milliseconds time) {
  const std::lock_guard lock(mutex_);
  now_ += time;
  changed_.notify_all();
}

std::string ScriptedCore::Written() const {
  const std::lock_guard lock(mutex_);
  return written_;
}

std::vector<bool> ScriptedCore::DtrChanges() const {
  const std::lock_guard lock(mutex_);
  return dtr_;
}

std::vector<std::size_t> ScriptedCore::Reads() const {
  const std::lock_guard lock(mutex_);
  return reads_;
}

std::size_t ScriptedCore::Pauses() const {
  const std::lock_guard lock(mutex_);
  return pauses_;
}

std::size_t ScriptedCore::Unread() const {
  const std::lock_guard lock(mutex_);
  return unread_.size();
}

bool ScriptedCore::WaitingForInput() const {
  const std::lock_guard lock(mutex_);
  return waitingForInput_ > 0;
}

bool ScriptedCore::Pausing() const {
  const std::lock_guard lock(mutex_);
  return pausing_ > 0;
}

// Runs on the real clock, not the scripted one. The condition is called without the mutex held, so
// it may use the getters, which lock it themselves.
bool ScriptedCore::Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::optional<Failure> ScriptedCore::Open(const PortSettings&, std::uint32_t, std::uint32_t) { return std::nullopt; }

std::string ScriptedCore::DevicePath() const { return "scripted"; }

IoResult ScriptedCore::Read(std::span<char> buffer) {
  const std::lock_guard lock(mutex_);
  // Comes before the bytes are looked at: what was still unread when the device went away is never
  // handed over.
  if (gone_) return {IoStatus::Gone, 0};
  const std::size_t size = std::min(buffer.size(), unread_.size());
  std::copy_n(unread_.begin(), size, buffer.begin());
  unread_.erase(0, size);
  if (size > 0) reads_.push_back(size);
  // With nothing unread this is Done with size 0, not an error; 10 bytes against a buffer of 4
  // give 4 and leave 6.
  return {IoStatus::Done, size};
}

IoStatus ScriptedCore::WaitForInput() {
  std::unique_lock lock(mutex_);
  ++waitingForInput_;
  changed_.wait(lock, [this] { return interrupted_ || gone_ || !unread_.empty(); });
  --waitingForInput_;
  // An interruption outranks both a lost device and waiting bytes.
  if (interrupted_) return IoStatus::Interrupted;
  return gone_ ? IoStatus::Gone : IoStatus::Done;
}

IoStatus ScriptedCore::Pause(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  // A time already reached neither waits nor counts as a pause. Otherwise only Advance or
  // Interrupt ends the wait; GoAway does not.
  if (until > now_) {
    ++pauses_;
    ++pausing_;
    changed_.wait(lock, [&] { return interrupted_ || now_ >= until; });
    --pausing_;
  }
  return interrupted_ ? IoStatus::Interrupted : IoStatus::Done;
}

std::chrono::steady_clock::time_point ScriptedCore::Now() const {
  const std::lock_guard lock(mutex_);
  return now_;
}

IoResult ScriptedCore::Write(std::span<const char> data) {
  const std::lock_guard lock(mutex_);
  if (interrupted_) return {IoStatus::Interrupted, 0};
  if (gone_ || writesFail_) return {IoStatus::Gone, 0};
  written_.append(data.begin(), data.end());
  return {IoStatus::Done, data.size()};
}

void ScriptedCore::HoldDtr(bool held) {
  {
    const std::lock_guard lock(mutex_);
    dtrHeld_ = held;
  }
  changed_.notify_all();
}

void ScriptedCore::SetDtr(bool raised) {
  std::unique_lock lock(mutex_);
  // Interrupt does not end this wait, so a test that holds DTR must release it before the calling
  // thread can go on. The level is recorded only then.
  changed_.wait(lock, [this] { return !dtrHeld_; });
  dtr_.push_back(raised);
}

bool ScriptedCore::DsrRaised() {
  const std::lock_guard lock(mutex_);
  return dsr_;
}

bool ScriptedCore::InputQueued() {
  const std::lock_guard lock(mutex_);
  // Agrees with Read, which gives no bytes once the device is gone, while Unread still counts
  // them.
  return !gone_ && !unread_.empty();
}

void ScriptedCore::Interrupt() {
  const std::lock_guard lock(mutex_);
  // Never cleared, so later waits return at once and later writes are refused.
  interrupted_ = true;
  changed_.notify_all();
}

// Keeps all state, so the test can still read the records after the port has closed.
void ScriptedCore::Close() {}
