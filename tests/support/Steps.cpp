#include "tests/support/Steps.h"

#include <gtest/gtest.h>

namespace {
// Generous: a step waits for the system, never for a measured time.
constexpr auto kStepDeadline = std::chrono::seconds(5);
}  // namespace

Steps::Steps() {
  ticker_.SetInterval(20);
  ticker_.SetOnTimer([this](TObject*) { Tick(); });
}

void Steps::Add(std::string what, std::function<void()> act, std::function<bool()> done,
                std::function<std::string()> got) {
  pending_.push_back({std::move(what), std::move(act), std::move(done), std::move(got)});
}

void Steps::ReportUnreached() {
  for (const Step& step : pending_)
    if (step.done) ADD_FAILURE() << step.what << " (not reached)";
  pending_.clear();
}

// A tick that comes while a step acts (its act opened a box) waits for the next.
void Steps::Tick() {
  if (busy_ || pending_.empty()) return;
  busy_ = true;
  Step& step = pending_.front();
  if (!acted_) {
    acted_ = true;
    deadline_ = std::chrono::steady_clock::now() + kStepDeadline;
    if (step.act) step.act();
  }
  if (!step.done || step.done()) {
    Next();
  } else if (std::chrono::steady_clock::now() > deadline_) {
    ADD_FAILURE() << step.what << (step.got ? ": got " + step.got() : std::string());
    Next();
  }
  busy_ = false;
}

void Steps::Next() {
  pending_.pop_front();
  acted_ = false;
}
