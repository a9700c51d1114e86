// The timer's rules; the backend only counts down.
#include "ui/TTimer.h"

#include "ui/TApplication.h"

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  Update(true);
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update(false);
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Update(false);
}

// A timer counts only while it is enabled and has an interval and a handler.
void TTimer::Update(bool restart) {
  if (!enabled_ || interval_ == 0 || !onTimer_) StopCountdown();
  else if (restart || !Running()) StartCountdown();
}

void TTimer::Fire() {
  Application->Dispatch([this] {
    if (onTimer_) onTimer_(this);
  });
}
