// The handshakes on a line: XON/XOFF done by the kernel, DTR/DSR by the port,
// which on a device without modem lines must not hold anything up.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SharedText.h"
#include "serial/TAfComPort.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/UiThreadQueue.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCom = 2;

class Handshake : public ::testing::Test {
 protected:
  void Open(TAfFlowControl flow) {
    port.ComNumber = kCom;
    port.FlowControl = flow;
    port.SetOpened(true);
  }

  PseudoTerminal pty{kCom};
  UiThreadQueue ui;
  TAfComPort port{ui.Hooks()};
};

TEST_F(Handshake, DtrDsrWithoutModemLinesStillSendsAndReceives) {
  Open(fwDtrDsr);
  port.SendText("\x1b\x02\r");
  EXPECT_EQ(pty.Read(3, 10s), "\x1b\x02\r");

  const std::string input(5000, 'x');  // past the point where DTR drops
  pty.Write(input);
  ASSERT_TRUE(pty.WaitUntilTaken(10s));
  EXPECT_EQ(ReceivedText(port.ReadReceived()), input);
  port.SendText("\x1b\x03\r");
  EXPECT_EQ(pty.Read(3, 10s), "\x1b\x03\r");
}

TEST_F(Handshake, XOffFromTheDeviceHoldsOutputUntilXOn) {
  Open(fwXOnXOff);
  pty.Write(
      "\x13"
      "a");
  ASSERT_TRUE(pty.WaitUntilTaken(10s));
  port.SendText("held");
  EXPECT_EQ(pty.Read(4, 300ms), "");

  pty.Write("\x11");
  EXPECT_EQ(pty.Read(4, 10s), "held");
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "a");  // the handshake bytes are not data
}

}  // namespace
