// The hand-off to the user-interface thread on its own, with the clock given
// by the test: one delivery waiting at most, deliveries spaced, nothing
// unannounced, nothing after the close.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "serial/AfSafeSync.h"

namespace {

using namespace std::chrono_literals;
using Clock = AfSafeSync::Clock;

class HandOff : public ::testing::Test {
 protected:
  // Runs what was posted, in order; returns how many ran.
  int RunPosted() {
    int ran = 0;
    while (!posted.empty()) {
      const auto run = std::move(posted.front());
      posted.pop_front();
      run();
      ++ran;
    }
    return ran;
  }

  const Clock::time_point t0 = Clock::now();
  std::deque<std::function<void()>> posted;
  int delivered = 0;
  std::function<void()> duringDelivery;
  std::shared_ptr<AfSafeSync> sync = std::make_shared<AfSafeSync>(
      [this](std::function<void()> run) { posted.push_back(std::move(run)); },
      [this] {
        ++delivered;
        if (duringDelivery) duringDelivery();
      },
      10ms);
};

TEST_F(HandOff, ABurstIsOneDelivery) {
  EXPECT_EQ(sync->Arrived(t0), std::nullopt);
  EXPECT_EQ(sync->Arrived(t0 + 1ms), std::nullopt);
  EXPECT_EQ(sync->Arrived(t0 + 30ms), std::nullopt);  // still covered by the waiting one
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 1);
}

TEST_F(HandOff, AnArrivalSoonAfterADeliveryIsHeldBackUntilItsTime) {
  sync->Arrived(t0);
  RunPosted();
  EXPECT_EQ(sync->Arrived(t0 + 2ms), t0 + 10ms);
  EXPECT_EQ(sync->Arrived(t0 + 5ms), t0 + 10ms);
  EXPECT_EQ(sync->Pump(t0 + 9ms), t0 + 10ms);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(sync->Pump(t0 + 10ms), std::nullopt);
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(sync->Pump(t0 + 50ms), std::nullopt);  // nothing more to announce
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(sync->Arrived(t0 + 50ms), std::nullopt);  // a quiet line: at once
  EXPECT_EQ(posted.size(), 1u);
}

TEST_F(HandOff, AnArrivalDuringTheDeliveryIsAnnouncedAgain) {
  duringDelivery = [this] {
    if (delivered == 1) sync->Arrived(t0 + 1ms);
  };
  sync->Arrived(t0);
  RunPosted();
  EXPECT_EQ(sync->Pump(t0 + 10ms), std::nullopt);
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 2);
}

TEST_F(HandOff, FlushPostsWhatIsHeldBackAtOnce) {
  sync->Arrived(t0);
  RunPosted();
  sync->Arrived(t0 + 1ms);
  sync->Flush();
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 2);
}

TEST_F(HandOff, NothingIsDeliveredAfterCloseOrOnceTheHandOffIsGone) {
  sync->Arrived(t0);
  sync->Close();
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(sync->Arrived(t0 + 20ms), std::nullopt);
  sync->Flush();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(delivered, 0);

  sync = std::make_shared<AfSafeSync>(
      [this](std::function<void()> run) { posted.push_back(std::move(run)); },
      [this] { ++delivered; });
  sync->Arrived(t0);
  sync.reset();
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 0);
}

}  // namespace
