// Bytes both ways, unchanged, and a receive side that loses nothing while
// the user-interface thread does not read.
#include <ostream>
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

constexpr int kCom = 5;

std::string EveryByteValue() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes + "\r\n\n\r\0\x11\x13\x03\x1a\x7f\xff"s;
}

// A pattern that shows a lost, doubled or reordered stretch; XON and XOFF
// left out where the line gives them their own meaning.
std::string Pattern(std::size_t size, bool withFlowControlBytes = true) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const char byte = static_cast<char>((i * 7 + i / 251) & 0xff);
    const bool flowControlByte = byte == '\x11' || byte == '\x13';
    bytes[i] = flowControlByte && !withFlowControlBytes ? ' ' : byte;
  }
  return bytes;
}

class Transfer : public ::testing::Test {
 protected:
  std::string ReceiveAll(std::size_t size) {
    std::string got;
    ui.RunUntil([&] {
      got += ReceivedText(port.ReadReceived());
      return got.size() >= size;
    });
    return got;
  }

  PseudoTerminal pty{kCom};
  UiThreadQueue ui;
  TAfComPort port{ui.Hooks()};
  void SetUp() override {
    port.ComNumber = kCom;
    port.SetOpened(true);
  }
};

TEST_F(Transfer, EveryByteValueGoesOutUnchanged) {
  const std::string bytes = EveryByteValue();
  port.SendText(bytes);
  EXPECT_EQ(pty.Read(bytes.size(), 10s), bytes);
}

TEST_F(Transfer, EveryByteValueComesInUnchanged) {
  const std::string bytes = EveryByteValue();
  pty.Write(bytes);
  EXPECT_EQ(ReceiveAll(bytes.size()), bytes);
}

TEST_F(Transfer, EmptyTextSendsNothing) {
  port.SendText("");
  port.SendText("\x1b\x02\r");
  EXPECT_EQ(pty.Read(4, 500ms), "\x1b\x02\r");
}

TEST_F(Transfer, ReadReceivedIsEmptyWhenNothingWaitsOrClosed) {
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "");
  pty.Write("late");
  ASSERT_TRUE(pty.WaitUntilTaken(10s));
  port.SetOpened(false);
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "");
}

// Without a handshake the receive queue takes everything the device sends
// for as long as the program does not read it.
TEST_F(Transfer, MoreThanAMebibyteArrivesWholeWhileTheProgramDoesNotRead) {
  const std::string bytes = Pattern(3 * 1024 * 1024 / 2);
  EXPECT_EQ(pty.WriteUntilStalled(bytes, 5s), bytes.size());
  ASSERT_TRUE(pty.WaitUntilTaken(10s));
  EXPECT_EQ(ui.Waiting(), 1u);  // all of it announced by one waiting event
  const std::string got = ReceivedText(port.ReadReceived());
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

struct HeldOffCase {
  TAfFlowControl flow;
  bool heldOff;
  const char* name;
  friend void PrintTo(const HeldOffCase& c, std::ostream* out) { *out << c.name; }
};

class ReceiveQueue : public Transfer, public ::testing::WithParamInterface<HeldOffCase> {
 protected:
  void SetUp() override {
    port.ComNumber = kCom;
    port.FlowControl = GetParam().flow;
    port.SetOpened(true);
  }
};

// With a handshake the kernel does, the port stops taking input once its
// queue is full, so the kernel holds the device off; nothing is lost.
TEST_P(ReceiveQueue, HoldsTheDeviceOffOnlyWithAKernelHandshake) {
  const std::string bytes = Pattern(1024 * 1024, GetParam().flow != fwXOnXOff);
  std::size_t written = pty.WriteUntilStalled(bytes, 500ms);
  if (GetParam().heldOff) {
    EXPECT_LT(written, bytes.size());
  } else {
    EXPECT_EQ(written, bytes.size());
  }
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (got.size() < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    got += ReceivedText(port.ReadReceived());
    written += pty.WriteUntilStalled(std::string_view(bytes).substr(written), 1ms);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

INSTANTIATE_TEST_SUITE_P(Handshakes, ReceiveQueue,
                         ::testing::Values(HeldOffCase{fwNone, false, "None"}, HeldOffCase{fwXOnXOff, true, "XOnXOff"},
                                           HeldOffCase{fwRtsCts, true, "RtsCts"},
                                           HeldOffCase{fwDtrDsr, false, "DtrDsr"}));

}  // namespace
