// Drives a test from inside the application's event loop, a modal box's loop
// included: each step acts once, then the loop goes on dispatching until the
// step's condition holds or its deadline passes, which fails the test.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "ui/TTimer.h"

class Steps {
 public:
  Steps();

  // `act` may be empty; it must not wait for what it sets off. `got`
  // describes the state for a failure. An empty `done` passes at once: an
  // action between checks.
  void Add(std::string what, std::function<void()> act, std::function<bool()> done,
           std::function<std::string()> got = {});

  bool Idle() const { return pending_.empty(); }
  // Fails the test for every check not reached.
  void ReportUnreached();

 private:
  struct Step {
    std::string what;
    std::function<void()> act;
    std::function<bool()> done;
    std::function<std::string()> got;
  };
  void Tick();
  void Next();

  std::deque<Step> pending_;
  bool acted_ = false;
  bool busy_ = false;
  std::chrono::steady_clock::time_point deadline_;
  TTimer ticker_;
};
