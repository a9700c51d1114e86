// The data-received event: delivered on the user-interface thread (here the
// test's, draining a queue), one waiting at most, spaced, and never after the
// close.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SharedText.h"
#include "serial/PortSession.h"
#include "serial/TAfComPort.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/UiThreadQueue.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCom = 6;

class DataReceived : public ::testing::Test {
 protected:
  // Writes as the device and waits until the port has taken it.
  void Arrive(const std::string& bytes) {
    pty.Write(bytes);
    ASSERT_TRUE(pty.WaitUntilTaken(10s));
  }

  PseudoTerminal pty{kCom};
  UiThreadQueue ui;
  std::unique_ptr<TAfComPort> port = std::make_unique<TAfComPort>(ui.Hooks());
  std::vector<std::uint32_t> counts;
  std::string received;

  void SetUp() override {
    port->ComNumber = kCom;
    port->OnDataRecived = [this](TAfComPort* sender, std::uint32_t count) {
      counts.push_back(count);
      received += ReceivedText(sender->ReadReceived());
    };
    port->SetOpened(true);
  }
};

TEST_F(DataReceived, AnnouncesWhatWaitsAndTheHandlerTakesIt) {
  pty.Write("first");
  ASSERT_TRUE(ui.RunUntil([&] { return received.size() == 5; }));
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_GE(counts[0], 1u);
  EXPECT_LE(counts[0], 5u);  // more may arrive between the event and the read
  EXPECT_EQ(received, "first");
}

TEST_F(DataReceived, ABurstWhileTheUiThreadIsBusyIsOneEvent) {
  std::string burst;
  for (int i = 0; i < 10; ++i) {
    const std::string piece = "piece " + std::to_string(i) + "\r\n";
    Arrive(piece);  // a read of its own each
    burst += piece;
  }
  EXPECT_EQ(ui.Waiting(), 1u);
  EXPECT_EQ(ui.RunWaiting(), 1u);
  EXPECT_EQ(counts, std::vector<std::uint32_t>{static_cast<std::uint32_t>(burst.size())});
  EXPECT_EQ(received, burst);
  EXPECT_EQ(ui.Waiting(), 0u);
}

TEST_F(DataReceived, AnArrivalDuringTheHandlerPostsANewEvent) {
  port->OnDataRecived = [this](TAfComPort* sender, std::uint32_t count) {
    counts.push_back(count);
    received += ReceivedText(sender->ReadReceived());
    if (counts.size() == 1) Arrive("second");
  };
  Arrive("first");
  EXPECT_EQ(ui.RunWaiting(), 1u);
  EXPECT_EQ(received, "first");
  ASSERT_TRUE(ui.RunUntil([&] { return received == "firstsecond"; }));
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{5, 6}));
}

// A line that brings one byte at a time, as a UART without its FIFO does:
// events come at most one per spacing, and every byte arrives in order.
TEST_F(DataReceived, ByteByByteArrivalsAreBatchedAndKeepTheirOrder) {
  std::string sent;
  for (int i = 0; i < 300; ++i) sent += static_cast<char>('!' + i % 90);
  const auto start = std::chrono::steady_clock::now();
  std::thread device([&] {
    for (const char byte : sent) {
      pty.Write(std::string(1, byte));
      std::this_thread::sleep_for(1ms);
    }
  });
  const bool complete = ui.RunUntil([&] { return received.size() >= sent.size(); });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  device.join();
  ASSERT_TRUE(complete);
  EXPECT_EQ(received, sent);
  EXPECT_LE(counts.size(), static_cast<std::size_t>(elapsed / PortSession::kReadSpacing) + 1);
}

TEST_F(DataReceived, NothingIsDeliveredAfterCloseNotEvenWhatWasPosted) {
  Arrive("before close");
  ASSERT_EQ(ui.Waiting(), 1u);
  port->SetOpened(false);
  port->SetOpened(true);  // a new open must not inherit the old event or bytes
  ui.RunWaiting();
  EXPECT_TRUE(counts.empty());
  EXPECT_EQ(ReceivedText(port->ReadReceived()), "");

  pty.Write("after");
  ASSERT_TRUE(ui.RunUntil([&] { return received.size() == 5; }));
  EXPECT_EQ(received, "after");
}

TEST_F(DataReceived, APortDestroyedWhileAnEventIsPostedIsNotTouched) {
  Arrive("orphan");
  ASSERT_EQ(ui.Waiting(), 1u);
  port.reset();
  ui.RunWaiting();
  EXPECT_TRUE(counts.empty());
}

TEST_F(DataReceived, TheHandlerMayCloseOrDestroyThePort) {
  port->OnDataRecived = [this](TAfComPort* sender, std::uint32_t count) {
    counts.push_back(count);
    received += ReceivedText(sender->ReadReceived());
    if (counts.size() == 1) {
      Arrive("dropped");  // posts a second event
      sender->SetOpened(false);
    } else {
      port.reset();
    }
  };
  Arrive("one");
  ui.RunWaiting();
  EXPECT_FALSE(port->Opened());
  ui.RunWaiting();
  EXPECT_EQ(counts.size(), 1u);

  port->SetOpened(true);
  Arrive("two");
  ui.RunWaiting();
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(received, "onetwo");
}

}  // namespace
