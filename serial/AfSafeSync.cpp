#include "serial/AfSafeSync.h"

#include <utility>

AfSafeSync::AfSafeSync(UiThreadPost runOnUiThread, std::function<void()> deliver,
                       Clock::duration spacing)
    : runOnUiThread_(std::move(runOnUiThread)), deliver_(std::move(deliver)), spacing_(spacing) {}

std::optional<AfSafeSync::Clock::time_point> AfSafeSync::Arrived(Clock::time_point now) {
  {
    const std::lock_guard lock(mutex_);
    // A posted delivery that has not started yet reads these bytes too.
    if (posted_) return std::nullopt;
    heldBack_ = true;
  }
  return PostIfDue(now, false);
}

std::optional<AfSafeSync::Clock::time_point> AfSafeSync::Pump(Clock::time_point now) {
  return PostIfDue(now, false);
}

void AfSafeSync::Flush() { PostIfDue(Clock::now(), true); }

void AfSafeSync::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
}

std::optional<AfSafeSync::Clock::time_point> AfSafeSync::PostIfDue(Clock::time_point now,
                                                                   bool force) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || !heldBack_ || !runOnUiThread_) return std::nullopt;
    if (!force && lastPost_ && now < *lastPost_ + spacing_) return *lastPost_ + spacing_;
    heldBack_ = false;
    posted_ = true;
    lastPost_ = now;
  }
  runOnUiThread_([sync = weak_from_this()] {
    if (const auto self = sync.lock()) self->Deliver();
  });
  return std::nullopt;
}

// Clears `posted_` before the delivery reads, so an arrival from then on
// counts as not covered: nothing received goes unannounced.
void AfSafeSync::Deliver() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    posted_ = false;
  }
  deliver_();
}
