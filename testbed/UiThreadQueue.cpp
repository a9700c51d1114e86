/*
 * Hooks queue functions and busy changes in a shared State under its mutex, and the test's thread
 * runs the functions through RunWaiting or RunUntil. Each hook holds its own shared_ptr to the
 * State, so it may outlive the queue object.
 */
#include "testbed/UiThreadQueue.h"

#include <thread>

UiThreadQueue::UiThreadQueue() : state_(std::make_shared<State>()) {}

UiHooks UiThreadQueue::Hooks() {
  UiHooks hooks;
  hooks.RunOnUiThread = [state = state_](std::function<void()> function) {
    const std::lock_guard lock(state->mutex);
    state->posted.push_back(std::move(function));
  };
  hooks.ShowBusy = [state = state_](bool busy) {
    const std::lock_guard lock(state->mutex);
    state->busy.push_back(busy);
  };
  return hooks;
}

std::size_t UiThreadQueue::Waiting() const {
  const std::lock_guard lock(state_->mutex);
  return state_->posted.size();
}

std::size_t UiThreadQueue::RunWaiting() {
  std::deque<std::function<void()>> now;
  {
    const std::lock_guard lock(state_->mutex);
    // The functions run outside the lock, so one may post again without deadlock; what it posts
    // waits for the next call.
    now.swap(state_->posted);
  }
  for (auto& function : now) function();
  return now.size();
}

bool UiThreadQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (RunWaiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<bool> UiThreadQueue::BusyChanges() const {
  const std::lock_guard lock(state_->mutex);
  return state_->busy;
}
