// The real program in the guest, on the kernel's real serial drivers, against
// an instrument played here on the host side of each emulated device.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testbed/FileBytes.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/ScratchFolder.h"
#include "tests/realdrivers/Guest.h"
#include "tests/realdrivers/PlayedAdapter.h"
#include "tests/realdrivers/TelnetLine.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kStart = "\x1b\x02\r";
const std::string kStop = "\x1b\x03\r";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// One run of the program in the guest: its settings after COMn, what the
// instrument sends, what the capture file must hold, and the line as QEMU
// sets the host side to it. A pseudo-terminal keeps neither the data bits nor
// whether there is parity, only the speed, the stop bits and odd or even.
struct CaptureRun {
  std::string settings;
  std::string sends;
  std::string captured;
  speed_t speed;
  tcflag_t frame;  // CSTOPB, PARODD
  // What standard error says, where the stop sequence is held back; the run
  // that holds it is the last.
  std::string told{};
};

struct Driver {
  const char* name;
  const char* guestDevice;
  // The QEMU options for the device, whose host side is a pseudo-terminal.
  std::vector<std::string> (*devices)(const std::string& hostSide);
  std::vector<CaptureRun> runs;
};

void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }

std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes + "\r\n";
}

const std::string kLines = "0001  23.456 V\r\n0002  23.461 V\r\n0003  -0.017 mA\r\n";

std::vector<std::string> Uart(const std::string& hostSide) {
  return {"-chardev", "serial,id=uart,path=" + hostSide, "-device", "isa-serial,chardev=uart,index=1"};
}

// A full-speed device: plain EHCI would hand it to a UHCI companion.
std::vector<std::string> Ftdi(const std::string& hostSide) {
  return {"-device",  "qemu-xhci,id=xhci",
          "-chardev", "serial,id=ftdi,path=" + hostSide,
          "-device",  "usb-serial,id=adapter,bus=xhci.0,chardev=ftdi"};
}

const Driver kDrivers[] = {
    {"Uart8250",
     "/dev/ttyS1",
     Uart,
     {{"9600,N,8,1,N", EveryByte() + kLines, EveryByte() + kLines, B9600, 0},
      {"19200,E,7,2,N", kLines, kLines, B19200, CSTOPB},
      // The kernel takes XOFF and XON out of what it hands on.
      {"9600,N,8,1,S",
       "0001\r\n\x13"
       "0002\r\n\x11"
       "0003\r\n",
       "0001\r\n0002\r\n0003\r\n", B9600, 0},
      // An XOFF after the last line, and no XON: the stop sequence stays
      // held in the kernel until the close, and that is told.
      {"9600,N,8,1,S", "0004\r\n\x13", "0004\r\n", B9600, 0,
       "The stop sequence did not reach COM2 (/dev/ttyS1): the device sent XOFF and no XON after it\n"}}},
    {"FtdiSio",
     "/dev/ttyUSB0",
     Ftdi,
     {{"9600,N,8,1,N", EveryByte() + kLines, EveryByte() + kLines, B9600, 0},
      {"1200,O,7,2,N", kLines, kLines, B1200, PARODD | CSTOPB}}},
};

// The guest waits for the device to appear (USB enumerates after boot), then
// runs the program once per run, one after the other.
std::string GuestScript(const ScratchFolder& folder, const std::string& device,
                        const std::vector<std::string>& settings) {
  std::string script = "cd " + Quoted(folder.Path()) +
                       "\nexport PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root\n"
                       "for i in $(seq 100); do [ -e " +
                       device + " ] && break; sleep 0.1; done\n";
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const std::string name = "run" + std::to_string(i);
    script += "OMVI_COM2=" + device + " " + Quoted(std::string(OMVI_BINARY_DIR) + "/omvi_32") + " COM2," + settings[i] +
              " " + name + ".txt 2>" + name + ".err; echo $? >" + name + ".status\n";
  }
  return script;
}

std::string GuestScript(const ScratchFolder& folder, const Driver& driver) {
  std::vector<std::string> settings;
  for (const CaptureRun& run : driver.runs) settings.push_back(run.settings);
  return GuestScript(folder, driver.guestDevice, settings);
}

// Reads what the program sends until `sequence` is there, or nothing after `limit`.
bool ReadUntil(PseudoTerminal& line, std::string& wire, const std::string& sequence, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  const std::size_t from = wire.size();
  while (wire.find(sequence, from > sequence.size() ? from - sequence.size() : 0) == std::string::npos) {
    if (Clock::now() >= end) return false;
    wire += line.Read(1, 200ms);
  }
  return true;
}

class RealDriver : public testing::TestWithParam<Driver> {};

TEST_P(RealDriver, CapturesByteExactWithTheLineSettings) {
  const Driver& driver = GetParam();
  ScratchFolder folder(ScratchFolder::Current::Stay);
  PseudoTerminal line;
  Guest guest(folder.Path(), GuestScript(folder, driver), driver.devices(line.SlavePath()));

  std::vector<std::string> wires;
  for (const CaptureRun& run : driver.runs) {
    SCOPED_TRACE(run.settings);
    std::string wire;
    ASSERT_TRUE(ReadUntil(line, wire, kStart, 90s)) << guest.Log();
    termios applied{};
    ASSERT_EQ(::tcgetattr(line.Slave(), &applied), 0);
    EXPECT_EQ(cfgetospeed(&applied), run.speed);
    EXPECT_EQ(applied.c_cflag & (CSTOPB | PARODD), run.frame);
    line.Write(run.sends);
    if (run.told.empty()) {
      ASSERT_TRUE(ReadUntil(line, wire, kStop, 30s)) << guest.Log();
    }
    wires.push_back(wire);
  }
  ASSERT_TRUE(guest.WaitForPowerOff(60s)) << guest.Log();
  wires.back() += line.ReadWaiting();

  for (std::size_t i = 0; i < driver.runs.size(); ++i) {
    SCOPED_TRACE(driver.runs[i].settings);
    const std::string name = "run" + std::to_string(i);
    EXPECT_EQ(wires[i], driver.runs[i].told.empty() ? kStart + kStop : kStart);
    EXPECT_EQ(FileBytes(folder / (name + ".txt")), driver.runs[i].captured) << guest.Log();
    EXPECT_EQ(FileBytes(folder / (name + ".err")), driver.runs[i].told);
    EXPECT_EQ(FileBytes(folder / (name + ".status")), "0\n");
  }
}

// Unplugged during a capture and plugged back in a moment later, the adapter
// is opened again under its name: the kernel gives it the name again only
// because the program let go of it at once.
TEST(RealDriverUnplug, AnFtdiAdapterPluggedBackInIsOpenedAgain) {
  ScratchFolder folder(ScratchFolder::Current::Stay);
  PseudoTerminal line;
  Guest guest(folder.Path(), GuestScript(folder, "/dev/ttyUSB0", {"9600,N,8,1,N"}), Ftdi(line.SlavePath()));

  std::string wire;
  ASSERT_TRUE(ReadUntil(line, wire, kStart, 90s)) << guest.Log();
  line.Write("before\r\n");
  ASSERT_TRUE(line.WaitUntilTaken(10s));
  std::this_thread::sleep_for(300ms);  // through the emulated adapter into the program
  guest.Command(R"({"execute": "device_del", "arguments": {"id": "adapter"}})");
  std::this_thread::sleep_for(500ms);
  guest.Command(
      R"({"execute": "device_add", "arguments": {"driver": "usb-serial", "id": "adapter", "bus": "xhci.0", "chardev": "ftdi"}})");
  ASSERT_TRUE(ReadUntil(line, wire, kStart + kStart, 30s)) << guest.Log();
  line.Write("after\r\n");
  ASSERT_TRUE(ReadUntil(line, wire, kStop, 30s)) << guest.Log();
  ASSERT_TRUE(guest.WaitForPowerOff(60s)) << guest.Log();

  EXPECT_EQ(wire, kStart + kStart + kStop);
  EXPECT_EQ(FileBytes(folder / "run0.txt"), "before\r\nafter\r\n") << guest.Log();
  const std::string told = FileBytes(folder / "run0.err");
  EXPECT_TRUE(told.starts_with("The device of COM2 (/dev/ttyUSB0) went away after 8 bytes;")) << told;
  EXPECT_NE(told.find("The device of COM2 (/dev/ttyUSB0) is back after "), std::string::npos) << told;
  EXPECT_TRUE(told.ends_with(" s during the run: 8 bytes arrived before, 7 after\n")) << told;
  EXPECT_EQ(FileBytes(folder / "run0.status"), "0\n");
}

std::vector<std::string> PlayedCdcAcm(const std::filesystem::path& socket) {
  return {"-device",  "qemu-xhci,id=xhci",
          "-chardev", "socket,id=redir,path=" + socket.string(),
          "-device",  "usb-redir,id=acm,chardev=redir,bus=xhci.0"};
}

const std::string kAfterBreak = "after the break\r\n";

struct CodedRun {
  std::string settings;
  std::string sends;
  LineCoding coding;
};

// The played adapter sees the line coding the driver sends it, exactly; one
// boot runs the table, the DTR/DSR handshake, and an unplug.
// QEMU takes a break for its 16550 from a telnet-protocol character device.
TEST(RealDriverBreak, AddsNoByteOnThe16550) {
  ScratchFolder folder(ScratchFolder::Current::Stay);
  TelnetLine line;
  Guest guest(folder.Path(), GuestScript(folder, "/dev/ttyS1", {"9600,N,8,1,N"}),
              {"-chardev", "socket,id=uart,path=" + (folder / "uart").string() + ",server=on,wait=off,telnet=on",
               "-device", "isa-serial,chardev=uart,index=1"});
  ASSERT_TRUE(line.Connect(folder / "uart", 30s)) << guest.Log();

  std::string wire;
  ASSERT_TRUE(line.ReadUntil(wire, kStart, 90s)) << guest.Log();
  line.Send("before\r\n\xff\r\n");
  std::this_thread::sleep_for(300ms);
  line.SendBreak();
  std::this_thread::sleep_for(300ms);
  line.Send(kAfterBreak);
  ASSERT_TRUE(line.ReadUntil(wire, kStop, 30s)) << guest.Log();
  ASSERT_TRUE(guest.WaitForPowerOff(60s)) << guest.Log();

  EXPECT_EQ(wire, kStart + kStop);
  EXPECT_EQ(FileBytes(folder / "run0.txt"), "before\r\n\xff\r\n" + kAfterBreak) << guest.Log();
  EXPECT_EQ(FileBytes(folder / "run0.err"), "");
}

TEST(RealDriverCdcAcm, CapturesWithTheLineCodingTheHandshakeAndAnUnplug) {
  const std::vector<CodedRun> runs = {
      {"9600,N,8,1,N", EveryByte() + kLines, {9600, 0, 0, 8}},
      {"19200,E,7,2,N", kLines, {19200, 2, 2, 7}},
  };
  const std::string burst = std::string(4000, 'x') + "\r\n";
  ScratchFolder folder(ScratchFolder::Current::Stay);
  PlayedAdapter adapter(folder / "redir");
  std::vector<std::string> settings;
  for (const CodedRun& run : runs) settings.push_back(run.settings);
  settings.push_back("9600,N,8,1,H");
  settings.push_back("9600,N,8,1,N");
  settings.push_back("9600,N,8,1,H");
  Guest guest(folder.Path(), GuestScript(folder, "/dev/ttyACM0", settings), PlayedCdcAcm(folder / "redir"));

  std::vector<std::string> wires(settings.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].settings);
    ASSERT_TRUE(adapter.ReadUntil(wires[i], kStart, 90s)) << guest.Log();
    EXPECT_EQ(adapter.Coding(), runs[i].coding);
    adapter.Send(runs[i].sends);
    // A break on the line adds no byte.
    std::this_thread::sleep_for(300ms);
    adapter.SendBreak();
    adapter.Send(kAfterBreak);
    ASSERT_TRUE(adapter.ReadUntil(wires[i], kStop, 30s)) << guest.Log();
  }

  {
    SCOPED_TRACE("DTR/DSR");
    std::string& wire = wires[runs.size()];
    // Opened when DTR rises; the start sequence waits for DSR, though not
    // for as long as the idle timeout, which ends a run where nothing came.
    ASSERT_TRUE(adapter.WaitForDtr(false, 30s)) << guest.Log();  // the run before closed
    ASSERT_TRUE(adapter.WaitForDtr(true, 60s)) << guest.Log();
    const std::size_t dtrBefore = adapter.DtrChanges().size();
    EXPECT_FALSE(adapter.ReadUntil(wire, kStart, 1s)) << guest.Log();
    adapter.SetDsr(true);
    ASSERT_TRUE(adapter.ReadUntil(wire, kStart, 10s)) << guest.Log();
    adapter.Send(burst);
    ASSERT_TRUE(adapter.ReadUntil(wire, kStop, 30s)) << guest.Log();
    // Dropped while the burst waited unread, raised once it was taken.
    const std::vector<bool> changes = adapter.DtrChanges();
    const std::vector<bool> during(changes.begin() + static_cast<std::ptrdiff_t>(dtrBefore), changes.end());
    ASSERT_GE(during.size(), 2u);
    EXPECT_EQ(std::vector<bool>(during.begin(), during.begin() + 2), (std::vector<bool>{false, true}));
  }
  {
    SCOPED_TRACE("unplugged");
    std::string& wire = wires[runs.size() + 1];
    ASSERT_TRUE(adapter.ReadUntil(wire, kStart, 30s)) << guest.Log();
    adapter.Send("before\r\n");
    std::this_thread::sleep_for(1s);
    adapter.Unplug();
    std::this_thread::sleep_for(500ms);
    adapter.Plug();
    ASSERT_TRUE(adapter.ReadUntil(wire, kStart + kStart, 30s)) << guest.Log();
    adapter.Send("after\r\n");
    ASSERT_TRUE(adapter.ReadUntil(wire, kStop, 30s)) << guest.Log();
  }
  // The last run: DSR never rises, and the start sequence waits for it
  // until the run ends.
  adapter.SetDsr(false);
  ASSERT_TRUE(guest.WaitForPowerOff(60s)) << guest.Log();

  // Nothing reached the adapter, not even by the close.
  EXPECT_FALSE(adapter.ReadUntil(wires.back(), kStart, 1s));
  EXPECT_EQ(wires.back(), "");
  EXPECT_EQ(
      FileBytes(folder / "run4.err"),
      "Nothing arrived on COM2 (/dev/ttyACM0) during the run; the start sequence was never sent: DSR stayed low\n");
  for (std::size_t i = 0; i + 1 < settings.size(); ++i) {
    SCOPED_TRACE(settings[i]);
    const std::string name = "run" + std::to_string(i);
    const std::string sent = i < runs.size()    ? runs[i].sends + kAfterBreak
                             : i == runs.size() ? burst
                                                : "before\r\nafter\r\n";
    EXPECT_EQ(wires[i], i + 2 < settings.size() ? kStart + kStop : kStart + kStart + kStop);
    EXPECT_EQ(FileBytes(folder / (name + ".txt")), sent) << guest.Log();
    EXPECT_EQ(FileBytes(folder / (name + ".status")), "0\n");
  }
  EXPECT_TRUE(FileBytes(folder / "run3.err").starts_with("The device of COM2 (/dev/ttyACM0) went away after 8 bytes;"))
      << FileBytes(folder / "run3.err");
}

INSTANTIATE_TEST_SUITE_P(Drivers, RealDriver, testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Where no guest can boot, each case ends with 77, which CTest counts as
// skipped, and says why.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!testing::GTEST_FLAG(list_tests)) {
    if (const auto reason = Guest::Unavailable()) {
      std::printf("skipped: %s\n", reason->c_str());
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}
