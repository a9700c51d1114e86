// A port's failure from errno: the kind and the message the step and errno
// come to, and the help (the device, the system's reason, what would help)
// for each way a device cannot be had.
#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "serial/posix/ErrnoFailure.h"

namespace {

// Hands PortFailure a DeviceTrouble built in memory and compares the kind, message and help of the
// Failure it returns, word for word. No device is opened: Trouble makes the basic value, and
// WithDevices or Owned may wrap it to add the devices found or the file's owner and mode. Each row
// of the table runs as a test of its own and shares nothing with the others but constants.
struct FailureCase {
  const char* name;
  DeviceTrouble trouble;
  FailureKind kind;
  const char* message;
  const char* help;
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

// Builds a failure at `stage` with errno `systemError`; 0 means the step failed without an errno,
// and the help then gives no reason after the colon. `named` changes the path and the flag
// together: the help puts "(OMVI_COM2)" after /dev/ttyUSB3 but shows /dev/ttyS1 bare. The number 2
// reappears as COM2 in the expected messages, so the two must change together.
DeviceTrouble Trouble(PortError stage, int systemError, bool named = false) {
  DeviceTrouble trouble;
  trouble.stage = stage;
  trouble.systemError = systemError;
  trouble.comNumber = 2;
  trouble.path = named ? "/dev/ttyUSB3" : "/dev/ttyS1";
  trouble.variable = "OMVI_COM2";
  trouble.named = named;
  return trouble;
}

// The order of the list matters: the help offers the first entry as its example, here
// OMVI_COM2=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0, and then lists both. With the list left
// empty it falls back to /dev/ttyUSB0 and says that no serial devices were found.
DeviceTrouble WithDevices(DeviceTrouble trouble) {
  trouble.devices = {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/ttyUSB0"};
  return trouble;
}

// `mode` carries the file type as well as the permissions: 020660 is a character device (020000)
// with 0660, and the help prints only 0660. Together with `inGroup` it picks the advice. With 0660
// and a user outside the group, joining dialout would help; with 0600, or for a user already in
// the group, the help quotes the mode instead.
DeviceTrouble Owned(DeviceTrouble trouble, unsigned mode, bool inGroup) {
  trouble.owner = "root";
  trouble.group = "dialout";
  trouble.mode = mode;
  trouble.inGroup = inGroup;
  return trouble;
}

class FromErrno : public ::testing::TestWithParam<FailureCase> {};

// The three checks are EXPECT, so a row that goes wrong in several parts reports each of them in
// one run.
TEST_P(FromErrno, GivesTheKindTheMessageAndTheHelp) {
  const Failure failure = PortFailure(GetParam().trouble);
  EXPECT_EQ(failure.kind, GetParam().kind);
  EXPECT_EQ(failure.message, GetParam().message);
  EXPECT_EQ(failure.Help(), GetParam().help);
}

// Shared by the rows where no usable serial device is there: ENOENT, EIO at the open, and ENOTTY
// at either stage.
constexpr const char* kMissing = "Invalid port number (COM2)";
constexpr const char* kRefused = "Can't open device COM2";

// The stage counts as much as the errno: EINVAL and 0 at Parameters both blame the line settings,
// while ENOTTY there still means a missing port. Reasons such as "Input/output error" are the C
// library's own words, so these strings hold for glibc in its default locale. The lambda turns
// each row's name into the test's name, which must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromErrno,
    ::testing::Values(
        FailureCase{"NoDeviceAndNoneHere", Trouble(PortError::CannotOpen, ENOENT), FailureKind::PortMissing, kMissing,
                    "cannot open /dev/ttyS1: No such file or directory; set OMVI_COM2 to the instrument's device, e.g. "
                    "OMVI_COM2=/dev/ttyUSB0; no serial devices under /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*"},
        FailureCase{"NamedDeviceMissingOthersHere", WithDevices(Trouble(PortError::CannotOpen, ENOENT, true)),
                    FailureKind::PortMissing, kMissing,
                    "cannot open /dev/ttyUSB3 (OMVI_COM2): No such file or directory; set OMVI_COM2 to the "
                    "instrument's device, e.g. OMVI_COM2=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0; serial devices "
                    "here: /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 /dev/ttyUSB0"},
        FailureCase{"PortWithoutHardware", WithDevices(Trouble(PortError::CannotOpen, EIO)), FailureKind::PortMissing,
                    kMissing,
                    "cannot open /dev/ttyS1: Input/output error, no port hardware behind it; set OMVI_COM2 to the "
                    "instrument's device, e.g. OMVI_COM2=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0; serial devices "
                    "here: /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 /dev/ttyUSB0"},
        FailureCase{"NotATerminal", Trouble(PortError::CannotOpen, ENOTTY, true), FailureKind::PortMissing, kMissing,
                    "/dev/ttyUSB3 (OMVI_COM2) is not a serial device; set OMVI_COM2 to the instrument's device, e.g. "
                    "OMVI_COM2=/dev/ttyUSB0; no serial devices under /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*"},
        FailureCase{"GroupMayUseIt", Owned(Trouble(PortError::CannotOpen, EACCES), 020660, false),
                    FailureKind::PortRefused, kRefused,
                    "cannot open /dev/ttyS1: Permission denied; join the group dialout that owns it: sudo adduser "
                    "\"$USER\" dialout, then log in again"},
        FailureCase{"NoOneButTheOwner", Owned(Trouble(PortError::CannotOpen, EACCES), 020600, false),
                    FailureKind::PortRefused, kRefused,
                    "cannot open /dev/ttyS1: Permission denied; its mode 0600 (owner root, group dialout) does not let "
                    "you read and write it"},
        FailureCase{"InTheGroupAlready", Owned(Trouble(PortError::CannotOpen, EACCES), 020660, true),
                    FailureKind::PortRefused, kRefused,
                    "cannot open /dev/ttyS1: Permission denied; its mode 0660 (owner root, group dialout) does not let "
                    "you read and write it"},
        FailureCase{"HeldByAnotherProgram", Trouble(PortError::CannotOpen, EWOULDBLOCK), FailureKind::PortRefused,
                    kRefused, "cannot open /dev/ttyS1: another program holds it; fuser -v /dev/ttyS1 names it"},
        FailureCase{"ExclusiveElsewhere", Trouble(PortError::CannotOpen, EBUSY, true), FailureKind::PortRefused,
                    kRefused,
                    "cannot open /dev/ttyUSB3 (OMVI_COM2): another program holds it; fuser -v /dev/ttyUSB3 names it"},
        FailureCase{"SettingsRefused", Trouble(PortError::Parameters, EINVAL), FailureKind::PortSetUp,
                    "Error setting parameters from DCB", "/dev/ttyS1 refused the line settings: Invalid argument"},
        FailureCase{"SettingsNotKept", Trouble(PortError::Parameters, 0), FailureKind::PortSetUp,
                    "Error setting parameters from DCB", "/dev/ttyS1 refused the line settings"},
        // EIO says "no hardware" only for the open; later it is the step's own failure.
        FailureCase{"SetUpFailed", Trouble(PortError::Buffers, EIO), FailureKind::PortSetUp,
                    "Error initializing buffers", "cannot set up /dev/ttyS1: Input/output error"},
        FailureCase{"NoTerminalAtSetUp", Trouble(PortError::Parameters, ENOTTY), FailureKind::PortMissing, kMissing,
                    "/dev/ttyS1 is not a serial device; set OMVI_COM2 to the instrument's device, e.g. "
                    "OMVI_COM2=/dev/ttyUSB0; no serial devices under /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
