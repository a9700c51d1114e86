// The user-interface thread as the test plays it: functions the port posts
// wait in a queue until the test runs them on its own thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "serial/UiHooks.h"

class UiThreadQueue {
 public:
  UiThreadQueue();
  UiHooks Hooks();

  std::size_t Waiting() const;
  // Runs the functions waiting now, in order; returns how many ran.
  std::size_t RunWaiting();
  // Runs posted functions until `done` holds or the deadline passes.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The busy pointer's changes, in order.
  std::vector<bool> BusyChanges() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::deque<std::function<void()>> posted;
    std::vector<bool> busy;
  };
  std::shared_ptr<State> state_;
};
