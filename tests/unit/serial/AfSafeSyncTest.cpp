// The hand-off to the user-interface thread on its own: one delivery waiting
// at most, nothing unannounced, nothing after the close.
#include <deque>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "serial/AfSafeSync.h"

namespace {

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

  std::deque<std::function<void()>> posted;
  int delivered = 0;
  std::function<void()> duringDelivery;
  std::shared_ptr<AfSafeSync> sync =
      std::make_shared<AfSafeSync>([this](std::function<void()> run) { posted.push_back(std::move(run)); },
                                   [this] {
                                     ++delivered;
                                     if (duringDelivery) duringDelivery();
                                   });
};

TEST_F(HandOff, ABurstIsOneDelivery) {
  sync->Arrived();
  sync->Arrived();
  sync->Arrived();  // still covered by the waiting one
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 1);
  sync->Arrived();  // after it: a delivery of its own
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 2);
}

TEST_F(HandOff, AnArrivalDuringTheDeliveryIsAnnouncedAgain) {
  duringDelivery = [this] {
    if (delivered == 1) sync->Arrived();
  };
  sync->Arrived();
  EXPECT_EQ(RunPosted(), 2);
  EXPECT_EQ(delivered, 2);
}

TEST_F(HandOff, NothingIsDeliveredAfterCloseOrOnceTheHandOffIsGone) {
  sync->Arrived();
  sync->Close();
  EXPECT_EQ(RunPosted(), 1);
  sync->Arrived();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(delivered, 0);

  sync = std::make_shared<AfSafeSync>([this](std::function<void()> run) { posted.push_back(std::move(run)); },
                                      [this] { ++delivered; });
  sync->Arrived();
  sync.reset();
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(delivered, 0);
}

}  // namespace
