// The six settings as the device sees them: the termios read back on the
// pseudo-terminal's slave side while the port holds it, and after it let go.
#include <termios.h>

#include <ostream>

#include <gtest/gtest.h>

#include "KernelLineSpeed.h"
#include "serial/TAfComPort.h"
#include "serial/posix/CustomSpeedLinux.h"
#include "serial/posix/RawLine.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/UiThreadQueue.h"

namespace {

// Opens a port on a pseudo-terminal and reads the line back through the slave descriptor, to
// compare what the kernel holds with what the port was asked for. The tests set the port's fields
// first and open it afterwards. Those about restoring first put the line in a known state, then
// check that a close, or an open that failed, brings it back. The frame table needs no terminal,
// because it calls MakeRawLine on a termios in memory.
constexpr int kCom = 3;

class LineSettings : public ::testing::Test {
 protected:
  // Leaves the port open for the caller's further checks. The read is an EXPECT because ASSERT
  // needs a function returning void; if it fails, the caller gets a zeroed termios.
  termios OpenAndReadLine() {
    port.SetOpened(true);
    termios line{};
    EXPECT_EQ(tcgetattr(pty.Slave(), &line), 0);
    return line;
  }

  PseudoTerminal pty{kCom};
  UiThreadQueue ui;
  // Declared last and so destroyed first, while the queue behind its hooks and the terminal still
  // exist.
  TAfComPort port{ui.Hooks()};
  void SetUp() override { port.ComNumber = kCom; }
};

struct SpeedCase {
  TAfBaudrate rate;
  unsigned bitsPerSecond;
  friend void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.bitsPerSecond; }
};

// LineSettings is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Speeds : public LineSettings, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speeds, ReachTheLineInBothDirections) {
  port.BaudRate = GetParam().rate;
  const termios line = OpenAndReadLine();
  // Asked of the kernel in bit/s, because rates such as 14400, 56000, 128000 and 256000 have no
  // usual termios constant on Linux to compare with.
  EXPECT_EQ(KernelOutputSpeed(pty.Slave()), GetParam().bitsPerSecond);
  EXPECT_EQ(cfgetispeed(&line), cfgetospeed(&line));
}

INSTANTIATE_TEST_SUITE_P(EveryNamedRate, Speeds,
                         ::testing::Values(SpeedCase{br110, 110}, SpeedCase{br300, 300}, SpeedCase{br600, 600},
                                           SpeedCase{br1200, 1200}, SpeedCase{br2400, 2400}, SpeedCase{br4800, 4800},
                                           SpeedCase{br9600, 9600}, SpeedCase{br14400, 14400},
                                           SpeedCase{br19200, 19200}, SpeedCase{br38400, 38400},
                                           SpeedCase{br56000, 56000}, SpeedCase{br57600, 57600},
                                           SpeedCase{br115200, 115200}, SpeedCase{br128000, 128000},
                                           SpeedCase{br256000, 256000}));

struct FrameCase {
  TAfDatabits databits;
  TAfParity parity;
  TAfStopbits stopbits;
  // The whole expected value under that mask, so a flag a row leaves out must be clear.
  tcflag_t cflag;  // within CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  const char* name;
  friend void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }
};

class Frames : public ::testing::TestWithParam<FrameCase> {};

// A pseudo-terminal keeps no frame (it reads back 8 bits, no parity), so the
// frame is checked on the termios the port hands the kernel.
TEST_P(Frames, BecomeTheLineFlagsWithoutInputParityCheck) {
  PortSettings settings;
  settings.Databits = GetParam().databits;
  settings.Parity = GetParam().parity;
  settings.Stopbits = GetParam().stopbits;
  termios line{};
  // The flags start out set, so a row also proves that MakeRawLine clears what it does not want:
  // 8N1 must come down to CS8 alone, and 5N1.5 to CSTOPB, since CS5 is zero.
  line.c_iflag = INPCK | PARMRK | ISTRIP;
  line.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB;
  ASSERT_TRUE(MakeRawLine(settings, line));
  EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), GetParam().cflag);
  // Parity is generated but never checked on input.
  EXPECT_EQ(line.c_iflag & (INPCK | ISTRIP), 0u);
}

// Termios has a single flag for longer stops, so one and a half and two stop bits both become
// CSTOPB. CMSPAR makes the parity bit constant: with PARODD it is mark, without it space.
INSTANTIATE_TEST_SUITE_P(DataParityStop, Frames,
                         ::testing::Values(FrameCase{db8, paNone, sbOne, CS8, "8N1"},
                                           FrameCase{db5, paNone, sbOneAndHalf, CS5 | CSTOPB, "5N1.5"},
                                           FrameCase{db6, paOdd, sbOne, CS6 | PARENB | PARODD, "6O1"},
                                           FrameCase{db7, paEven, sbTwo, CS7 | PARENB | CSTOPB, "7E2"},
                                           FrameCase{db8, paMark, sbOne, CS8 | PARENB | PARODD | CMSPAR, "8M1"},
                                           FrameCase{db8, paSpace, sbTwo, CS8 | PARENB | CMSPAR | CSTOPB, "8S2"}));

TEST_F(LineSettings, FrameBitsAPseudoTerminalKeepsReachIt) {
  // Mark parity with two stop bits sets all three flags that are checked; PARENB and the data bits
  // stay out of the mask because the terminal resets them.
  port.Parity = paMark;
  port.Stopbits = sbTwo;
  const termios line = OpenAndReadLine();
  EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR | CSTOPB), PARODD | CMSPAR | CSTOPB);
}

struct FlowCase {
  TAfFlowControl flow;
  tcflag_t iflag;  // within IXON | IXOFF | IXANY
  tcflag_t cflag;  // within CRTSCTS
  const char* name;
  friend void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }
};

class Flows : public LineSettings, public ::testing::WithParamInterface<FlowCase> {};

// DTR/DSR expects the same flags as no handshake at all, as termios has none for it and the port
// must do that one itself.
TEST_P(Flows, LeaveToTheKernelOnlyWhatItDoes) {
  port.FlowControl = GetParam().flow;
  const termios line = OpenAndReadLine();
  // IXANY is in the mask though no row sets it: with it, any byte from the device would restart
  // held output, not just XON.
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), GetParam().iflag);
  EXPECT_EQ(line.c_cflag & CRTSCTS, GetParam().cflag);
  if (GetParam().flow == fwXOnXOff) {
    EXPECT_EQ(line.c_cc[VSTART], 0x11);
    EXPECT_EQ(line.c_cc[VSTOP], 0x13);
  }
}

INSTANTIATE_TEST_SUITE_P(Handshakes, Flows,
                         ::testing::Values(FlowCase{fwNone, 0, 0, "None"},
                                           FlowCase{fwXOnXOff, IXON | IXOFF, 0, "XOnXOff"},
                                           FlowCase{fwRtsCts, 0, CRTSCTS, "RtsCts"},
                                           FlowCase{fwDtrDsr, 0, 0, "DtrDsr"}));

// A line left cooked by an earlier user, with a speed of its own.
termios CookedLine(int fd) {
  termios line{};
  tcgetattr(fd, &line);
  line.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IXON | BRKINT;
  // IGNBRK would override BRKINT, and leaving it clear means the open has to set it itself.
  line.c_iflag &= ~IGNBRK;
  line.c_oflag |= OPOST | ONLCR;
  line.c_lflag |= ICANON | ISIG | IEXTEN | ECHO;
  // The size bits are cleared first, since CS7 added to CS8 would still read as CS8.
  line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB;
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 5;
  cfsetispeed(&line, B1200);
  cfsetospeed(&line, B1200);
  tcsetattr(fd, TCSANOW, &line);
  // Read back because the kernel need not keep all that was asked: a pseudo-terminal returns to 8
  // bits without parity. Callers thus compare with what the line really had.
  tcgetattr(fd, &line);
  return line;
}

void ExpectSameLine(const termios& expected, const termios& actual) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(actual.c_cc[i], expected.c_cc[i]) << "c_cc " << i;
  EXPECT_EQ(cfgetospeed(&actual), cfgetospeed(&expected));
}

TEST_F(LineSettings, OpenMakesACookedLineRaw) {
  CookedLine(pty.Slave());
  port.BaudRate = br9600;
  const termios line = OpenAndReadLine();
  EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK | IXON | IXOFF | BRKINT), 0u);
  // A break inserts no NUL; the marks the kernel adds are taken out.
  EXPECT_EQ(line.c_iflag & (IGNBRK | PARMRK), IGNBRK | PARMRK);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ISIG | IEXTEN | ECHO), 0u);
  EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  // A read returns as soon as one byte is there, with no timer; CookedLine left 0 and 5, which
  // would let reads come back empty after half a second.
  EXPECT_EQ(line.c_cc[VMIN], 1);
  EXPECT_EQ(line.c_cc[VTIME], 0);
}

TEST_F(LineSettings, CloseRestoresTheLineTheDeviceHad) {
  const termios before = CookedLine(pty.Slave());
  port.BaudRate = br256000;  // a custom speed must not outlive the port either
  port.Parity = paMark;
  port.FlowControl = fwXOnXOff;
  port.SetOpened(true);
  port.SetOpened(false);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  ExpectSameLine(before, after);
  EXPECT_EQ(KernelOutputSpeed(pty.Slave()), 1200u);
}

TEST_F(LineSettings, CloseRestoresASpeedTermiosHasNoConstantFor) {
  ASSERT_TRUE(SetCustomSpeed(pty.Slave(), 250000));
  port.BaudRate = br9600;
  port.SetOpened(true);
  // Shows that the open really changed the speed; otherwise the last check would pass with nothing
  // restored.
  ASSERT_EQ(KernelOutputSpeed(pty.Slave()), 9600u);
  port.SetOpened(false);
  EXPECT_EQ(KernelOutputSpeed(pty.Slave()), 250000u);
}

struct UnsupportedCase {
  TAfDatabits databits;
  TAfBaudrate rate;
  const char* name;
  friend void PrintTo(const UnsupportedCase& c, std::ostream* out) { *out << c.name; }
};

class UnsupportedSettings : public LineSettings, public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(UnsupportedSettings, AreRefusedAndLeaveTheDeviceAsItWas) {
  const termios before = CookedLine(pty.Slave());
  port.Databits = GetParam().databits;
  port.BaudRate = GetParam().rate;
  try {
    port.SetOpened(true);
    // FAIL returns from the test rather than throwing, so the catch below does not swallow it.
    FAIL() << "opened";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error setting parameters from DCB");
  }
  EXPECT_FALSE(port.Opened());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  ExpectSameLine(before, after);

  // The failed open released the device.
  port.Databits = db8;
  // Each row spoils only one of the two fields; setting both back serves either row.
  port.BaudRate = br9600;
  port.SetOpened(true);
  EXPECT_TRUE(port.Opened());
}

// Termios character sizes start at five bits, so four cannot be expressed.
INSTANTIATE_TEST_SUITE_P(Settings, UnsupportedSettings,
                         ::testing::Values(UnsupportedCase{db4, br9600, "FourDataBits"},
                                           UnsupportedCase{db8, brUser, "UserRate"}));

}  // namespace
