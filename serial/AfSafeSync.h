// Hands the data-received event from the receiving thread to the
// user-interface thread. At most one delivery waits at a time, so a burst is
// announced once and the handler reads everything waiting; and deliveries are
// posted at least `spacing` apart, so a line that brings a byte at a time does
// not post an event per byte. An arrival is never left unannounced: one held
// back goes out when its time comes (the receiving thread asks, see Pump).
//
// Posted functions hold only a weak reference, so one that runs after Close,
// or after the AfSafeSync is gone, does nothing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "serial/UiHooks.h"

class AfSafeSync : public std::enable_shared_from_this<AfSafeSync> {
 public:
  using Clock = std::chrono::steady_clock;
  // About a display refresh: an arrival still shows without a visible delay,
  // while a USB adapter's 1 ms deliveries become a tenth as many events.
  static constexpr std::chrono::milliseconds kSpacing{10};

  // `deliver` runs on the user-interface thread for each delivery.
  AfSafeSync(UiThreadPost runOnUiThread, std::function<void()> deliver,
             Clock::duration spacing = kSpacing);
  AfSafeSync(const AfSafeSync&) = delete;
  AfSafeSync& operator=(const AfSafeSync&) = delete;

  // Receiving thread, after received bytes were queued: posts a delivery now
  // if none waits and the spacing allows. Returns when to call Pump, if the
  // delivery is held back.
  std::optional<Clock::time_point> Arrived(Clock::time_point now);
  // Receiving thread: posts a held-back delivery whose time has come; returns
  // when to call again if it is still held back.
  std::optional<Clock::time_point> Pump(Clock::time_point now);
  // Receiving thread, when it ends: posts a held-back delivery at once.
  void Flush();
  // User-interface thread: no delivery runs after this returns.
  void Close();

 private:
  std::optional<Clock::time_point> PostIfDue(Clock::time_point now, bool force);
  void Deliver();

  const UiThreadPost runOnUiThread_;
  const std::function<void()> deliver_;
  const Clock::duration spacing_;

  std::mutex mutex_;  // guards everything below
  bool closed_ = false;
  bool posted_ = false;   // a delivery is posted and has not started
  bool heldBack_ = false; // an arrival is not covered by a posted delivery
  std::optional<Clock::time_point> lastPost_;
};
