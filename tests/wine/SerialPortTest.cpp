// The serial-port component on Windows, against the simulated instrument on
// the pseudo-terminal that wine maps a COM port to.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "SharedText.h"
#include "serial/TAfComPort.h"
#include "serial/win32/LastErrorFailure.h"
#include "testbed/UiThreadQueue.h"
#include "tests/support/ShownBytes.h"
#include "tests/wine/WineInstrument.h"

namespace {

using namespace std::chrono_literals;

const std::string kStart = "\x1b\x02\r";
const std::string kStop = "\x1b\x03\r";

std::string OpenError(TAfComPort& port, std::uint16_t com) {
  port.ComNumber = com;
  try {
    port.SetOpened(true);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

// The help that rides with the message: the device and the system's text.
std::string OpenDetail(TAfComPort& port, std::uint16_t com) {
  port.ComNumber = com;
  try {
    port.SetOpened(true);
  } catch (const FailureError& error) {
    return error.failure().Help();
  }
  return {};
}

std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// Bytes both ways: the start sequence, every byte value and the stop sequence
// to the instrument; lines with NUL and every byte from 128 up back, through
// data-received events.
TEST(SerialPort, CarriesEveryByteValueBothWays) {
  std::string lines = std::string("first line\r\nNUL\0in the middle\n", 30);
  for (int value = 128; value < 256; ++value) lines += static_cast<char>(value);
  lines += "\r\nlast line, no break";
  WineInstrument::Write("every-byte.lines", lines);
  WineInstrument instrument(1, "--file '" + WineInstrument::UnixPath("every-byte.lines") +
                                   "' --interval 20 --record '" + WineInstrument::UnixPath("every-byte.record") + "'");
  ASSERT_TRUE(instrument.Started()) << instrument.Failure();

  UiThreadQueue ui;
  TAfComPort port(ui.Hooks());
  std::string received;
  int events = 0;
  port.OnDataRecived = [&](TAfComPort* sender, std::uint32_t) {
    ++events;
    received += ReceivedText(sender->ReadReceived());
  };
  ASSERT_EQ(OpenError(port, 1), "");
  EXPECT_EQ(port.DevicePath(), "COM1") << "below COM10 the plain name";
  port.SendText(kStart);
  port.SendText(EveryByte());

  EXPECT_TRUE(ui.RunUntil([&] { return received.size() >= lines.size(); }, 20s));
  EXPECT_EQ(Shown(received), Shown(lines)) << "in " << events << " events";
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "") << "nothing left to read after the last event";

  port.SendText(kStop);
  // Gives the sending thread time to put the stop sequence on the line: a
  // close discards what it has not sent.
  std::this_thread::sleep_for(1s);
  port.SetOpened(false);
  EXPECT_FALSE(port.Opened());
  EXPECT_EQ(ReceivedText(port.ReadReceived()), "");

  ASSERT_TRUE(instrument.WaitForEnd(20000)) << "the instrument saw the line closed";
  EXPECT_EQ(Shown(WineInstrument::Read("every-byte.record")), Shown(kStart + EveryByte() + kStop));
}

// Each port fails with its message, and again on a second try: a failed open
// leaves nothing held.
TEST(SerialPort, RefusedPortsGiveTheirMessagesAndHoldNothing) {
  const struct {
    std::uint16_t com;
    const char* message;
    std::string detailBegins;  // followed by the system's text
    std::string fix;           // in the help, after the system's text
  } cases[] = {
      // leads nowhere: the ports there are, and where to look them up
      {7, "Invalid port number (COM7)", "cannot open COM7: ", "COM ports here: COM1 COM2 COM3"},
      {13, "Can't open device COM13", "cannot open \\\\.\\COM13: ", ""},   // a folder
      {14, "Error setting timeouts", "cannot set up \\\\.\\COM14: ", ""},  // a device that is no serial port
  };
  UiThreadQueue ui;
  TAfComPort port(ui.Hooks());
  for (const auto& c : cases) {
    EXPECT_EQ(OpenError(port, c.com), c.message);
    const std::string detail = OpenDetail(port, c.com);
    EXPECT_EQ(detail.substr(0, c.detailBegins.size()), c.detailBegins);
    EXPECT_GT(detail.size(), c.detailBegins.size()) << detail;
    EXPECT_NE(detail.find(c.fix), std::string::npos) << detail;
    if (c.com == 7) {
      EXPECT_NE(detail.find("Device Manager lists them under \"Ports (COM & LPT)\""), std::string::npos);
    }
    EXPECT_FALSE(port.Opened());
  }
}

// Windows refuses a port that another program has, which wine does not: the
// failure the system's codes for it come to.
TEST(SerialPort, APortHeldElsewhereIsToldWithTheFix) {
  for (const DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION}}) {
    const Failure failure = PortFailure(PortError::CannotOpen, code, 2, "COM2");
    EXPECT_EQ(failure.kind, FailureKind::PortRefused);
    EXPECT_EQ(failure.message, "Can't open device COM2");
    EXPECT_EQ(failure.Help().rfind("cannot open COM2: ", 0), 0u) << failure.Help();
    EXPECT_NE(failure.fix.find("another program"), std::string::npos) << failure.fix;
  }
}

// COM12's other end reads nothing until long after the close; COM12 is also
// a name from COM10 up, which takes the \\.\ form.
TEST(SerialPort, CloseWithMegabytesQueuedReturnsAndDropsThem) {
  WineInstrument instrument(12, "--deaf 5000 --record '" + WineInstrument::UnixPath("deaf.record") + "'");
  ASSERT_TRUE(instrument.Started()) << instrument.Failure();
  UiThreadQueue ui;
  TAfComPort port(ui.Hooks());
  ASSERT_EQ(OpenError(port, 12), "");
  EXPECT_EQ(port.DevicePath(), "\\\\.\\COM12");

  // Far more than the line holds while the other end reads nothing.
  port.SendText(std::string(8 * 1024 * 1024, 'x'));
  std::this_thread::sleep_for(300ms);
  // The test's time limit catches a close that waits for the line to drain.
  port.SetOpened(false);
  EXPECT_FALSE(port.Opened());

  ASSERT_TRUE(instrument.WaitForEnd(20000));
  EXPECT_LT(WineInstrument::Read("deaf.record").size(), 4u * 1024 * 1024)
      << "what the line took before the close, not the queue";
}

}  // namespace
