// Hands the data-received event from the receiving thread to the
// user-interface thread. At most one delivery waits at a time, so a burst is
// announced once and the handler reads everything waiting.
//
// Posted functions hold only a weak reference, so one that runs after Close,
// or after the AfSafeSync is gone, does nothing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "serial/UiHooks.h"

class AfSafeSync : public std::enable_shared_from_this<AfSafeSync> {
 public:
  // `deliver` runs on the user-interface thread for each delivery.
  AfSafeSync(UiThreadPost runOnUiThread, std::function<void()> deliver);
  AfSafeSync(const AfSafeSync&) = delete;
  AfSafeSync& operator=(const AfSafeSync&) = delete;

  // Receiving thread, after received bytes were queued: posts a delivery
  // unless one waits that has not started yet.
  void Arrived();
  // Any thread: runs `work` on the user-interface thread, unless closed by then.
  void Post(std::function<void()> work);
  // User-interface thread: no delivery runs after this returns.
  void Close();

 private:
  void Deliver();

  const UiThreadPost runOnUiThread_;
  const std::function<void()> deliver_;

  std::mutex mutex_;  // guards everything below
  bool closed_ = false;
  bool posted_ = false;  // a delivery is posted and has not started
};
