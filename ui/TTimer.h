// A timer that counts while it is enabled and holds an interval and a handler;
// it fires only when events are dispatched.
#pragma once

#include <memory>

#include "ui/TObject.h"

class TTimer : public TObject {
 public:
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  unsigned Interval() const { return interval_; }
  // A new interval restarts a running countdown.
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  // Enabling a running timer does not restart it.
  void SetEnabled(bool enabled);
  void SetOnTimer(TNotifyEvent handler);
  // Whether a countdown is running now.
  bool Running() const;

  struct Native;

 private:
  void Update(bool restart);
  void Fire();
  // Backend: start a countdown of interval_ (restarting one that runs), stop.
  void StartCountdown();
  void StopCountdown();
  unsigned interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent onTimer_;
  std::unique_ptr<Native> native_;
};
