// Closing and losing the device: close discards at once, a device that goes
// away ends the threads quietly.
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SharedText.h"
#include "serial/TAfComPort.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/UiThreadQueue.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCom = 8;

class Closing : public ::testing::Test {
 protected:
  PseudoTerminal pty{kCom};
  UiThreadQueue ui;
  TAfComPort port{ui.Hooks()};
  void SetUp() override {
    port.ComNumber = kCom;
    port.SetOpened(true);
  }
};

TEST_F(Closing, DiscardsQueuedOutputWithoutWaitingForIt) {
  // Far more than the line holds, while the device reads nothing.
  std::string output(8 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < output.size(); ++i) output[i] = static_cast<char>(i % 253);
  port.SendText(output);
  std::this_thread::sleep_for(100ms);

  const auto start = Clock::now();
  port.SetOpened(false);
  EXPECT_LT(Clock::now() - start, 5s);  // a generous bound: a full drain would never end

  std::string arrived = pty.ReadWaiting();
  std::this_thread::sleep_for(200ms);
  arrived += pty.ReadWaiting();
  EXPECT_LT(arrived.size(), output.size() / 2);
  EXPECT_TRUE(output.starts_with(arrived));
}

TEST_F(Closing, DiscardsInputNotTaken) {
  pty.Write("unread");
  ASSERT_TRUE(pty.WaitUntilTaken(10s));
  port.SetOpened(false);
  EXPECT_FALSE(port.DeviceGone());
  port.SetOpened(true);
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "");
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(Closing, ADeviceThatGoesAwayEndsTheThreadsQuietly) {
  pty.Write("last words\0\xff"s);
  ASSERT_TRUE(pty.WaitUntilTaken(10s));
  pty.CloseMaster();
  port.SendText("into the void");

  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(ProcessCpuSeconds() - before, 0.3);  // no thread spins on the hang-up

  EXPECT_TRUE(port.Opened());
  EXPECT_TRUE(port.DeviceGone());
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "last words\0\xff"s);
  port.SendText("still harmless");
  port.SetOpened(false);
  EXPECT_FALSE(port.Opened());
  EXPECT_TRUE(port.DeviceGone());  // told after the close too
  EXPECT_EQ(port.DevicePath(), pty.SlavePath());
}

}  // namespace
