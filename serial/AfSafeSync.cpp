#include "serial/AfSafeSync.h"

#include <utility>

AfSafeSync::AfSafeSync(UiThreadPost runOnUiThread, std::function<void()> deliver)
    : runOnUiThread_(std::move(runOnUiThread)), deliver_(std::move(deliver)) {}

void AfSafeSync::Arrived() {
  {
    const std::lock_guard lock(mutex_);
    // A posted delivery that has not started yet reads these bytes too.
    if (closed_ || posted_ || !runOnUiThread_) return;
    posted_ = true;
  }
  runOnUiThread_([sync = weak_from_this()] {
    if (const auto self = sync.lock()) self->Deliver();
  });
}

void AfSafeSync::Post(std::function<void()> work) {
  if (!runOnUiThread_) return;
  runOnUiThread_([sync = weak_from_this(), work = std::move(work)] {
    const auto self = sync.lock();
    if (!self) return;
    {
      const std::lock_guard lock(self->mutex_);
      if (self->closed_) return;
    }
    work();
  });
}

void AfSafeSync::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
}

// Clears `posted_` before the delivery reads, so an arrival from then on
// posts again: nothing received goes unannounced.
void AfSafeSync::Deliver() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    posted_ = false;
  }
  deliver_();
}
