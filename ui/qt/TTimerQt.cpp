/*
 * Drives the timer from a repeating QTimer that calls Fire() at each timeout; starting it while it
 * runs begins the interval anew.
 */
#include <QTimer>

#include "ui/TTimer.h"

struct TTimer::Native {
  QTimer timer;
};

TTimer::TTimer() : native_(std::make_unique<Native>()) {
  // Qt's default coarse timer may be off by about five percent of the interval.
  native_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&native_->timer, &QTimer::timeout, [this] { Fire(); });
}

TTimer::~TTimer() = default;

bool TTimer::Running() const { return native_->timer.isActive(); }

void TTimer::StartCountdown() { native_->timer.start(static_cast<int>(interval_)); }

void TTimer::StopCountdown() { native_->timer.stop(); }
