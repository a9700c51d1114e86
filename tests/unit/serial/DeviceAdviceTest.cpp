// The line after a port's message: the device, the system's reason and what
// would help, for each way a device cannot be had.
#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "serial/posix/DeviceAdvice.h"

namespace {

// One row: the trouble handed in and the exact line expected for it. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct AdviceCase {
  const char* name;
  DeviceTrouble trouble;
  const char* advice;
  // Found by GoogleTest through argument-dependent lookup; without it a failure would print the
  // struct as raw bytes.
  friend void PrintTo(const AdviceCase& c, std::ostream* out) { *out << c.name; }
};

// Builds a trouble without owner, group or device list, which the two helpers below add. A system
// error of 0 stands for no reason from the system, and the expected text then ends without one.
// With named set, the expected text puts the variable in brackets after the path.
DeviceTrouble Trouble(PortError error, int systemError, bool named = false) {
  DeviceTrouble trouble;
  trouble.error = error;
  trouble.path = named ? "/dev/ttyUSB3" : "/dev/ttyS1";
  // Set even when the device was not named through it, because the advice tells the user which
  // variable to set.
  trouble.variable = "OMVI_COM2";
  trouble.named = named;
  trouble.systemError = systemError;
  return trouble;
}

// The expected advice lists both devices and takes the first as its example value. Without a list
// the example is /dev/ttyUSB0 and the text says that no devices were found.
DeviceTrouble WithDevices(DeviceTrouble trouble) {
  trouble.devices = {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/ttyUSB0"};
  return trouble;
}

// The mode includes the file type: 020660 is a character device (020000) with permissions 0660,
// and only the permissions appear in the text. Joining the group is advised only when the group
// may read and write and the user is not in it. With 0600, or for a member already, the mode and
// owners are shown instead.
DeviceTrouble Owned(DeviceTrouble trouble, unsigned mode, bool inGroup) {
  trouble.owner = "root";
  trouble.group = "dialout";
  trouble.mode = mode;
  trouble.inGroup = inGroup;
  return trouble;
}

class Advice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(Advice, NamesTheDeviceTheReasonAndTheFix) { EXPECT_EQ(DeviceAdvice(GetParam().trouble), GetParam().advice); }

// EWOULDBLOCK and EBUSY must both read as another program holding the device, with no system text.
// ENOTTY also gets its own wording, while EIO on a missing port keeps the system text and adds
// that no hardware is behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Advice,
    ::testing::Values(
        AdviceCase{"NoDeviceAndNoneHere", Trouble(PortError::NoSuchPort, ENOENT),
                   "cannot open /dev/ttyS1: No such file or directory; set OMVI_COM2 to the instrument's device, e.g. "
                   "OMVI_COM2=/dev/ttyUSB0; no serial devices under /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*"},
        AdviceCase{"NamedDeviceMissingOthersHere", WithDevices(Trouble(PortError::NoSuchPort, ENOENT, true)),
                   "cannot open /dev/ttyUSB3 (OMVI_COM2): No such file or directory; set OMVI_COM2 to the "
                   "instrument's device, e.g. OMVI_COM2=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0; serial devices "
                   "here: /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 /dev/ttyUSB0"},
        AdviceCase{"PortWithoutHardware", WithDevices(Trouble(PortError::NoSuchPort, EIO)),
                   "cannot open /dev/ttyS1: Input/output error, no port hardware behind it; set OMVI_COM2 to the "
                   "instrument's device, e.g. OMVI_COM2=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0; serial devices "
                   "here: /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 /dev/ttyUSB0"},
        AdviceCase{"NotATerminal", Trouble(PortError::NoSuchPort, ENOTTY, true),
                   "/dev/ttyUSB3 (OMVI_COM2) is not a serial device; set OMVI_COM2 to the instrument's device, e.g. "
                   "OMVI_COM2=/dev/ttyUSB0; no serial devices under /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*"},
        AdviceCase{"GroupMayUseIt", Owned(Trouble(PortError::CannotOpen, EACCES), 020660, false),
                   "cannot open /dev/ttyS1: Permission denied; join the group dialout that owns it: sudo adduser "
                   "\"$USER\" dialout, then log in again"},
        AdviceCase{"NoOneButTheOwner", Owned(Trouble(PortError::CannotOpen, EACCES), 020600, false),
                   "cannot open /dev/ttyS1: Permission denied; its mode 0600 (owner root, group dialout) does not let "
                   "you read and write it"},
        AdviceCase{"InTheGroupAlready", Owned(Trouble(PortError::CannotOpen, EACCES), 020660, true),
                   "cannot open /dev/ttyS1: Permission denied; its mode 0660 (owner root, group dialout) does not let "
                   "you read and write it"},
        AdviceCase{"HeldByAnotherProgram", Trouble(PortError::CannotOpen, EWOULDBLOCK),
                   "cannot open /dev/ttyS1: another program holds it (fuser -v /dev/ttyS1 names it)"},
        AdviceCase{"ExclusiveElsewhere", Trouble(PortError::CannotOpen, EBUSY, true),
                   "cannot open /dev/ttyUSB3 (OMVI_COM2): another program holds it (fuser -v /dev/ttyUSB3 names it)"},
        AdviceCase{"SettingsRefused", Trouble(PortError::Parameters, EINVAL),
                   "/dev/ttyS1 refused the line settings: Invalid argument"},
        AdviceCase{"SettingsNotKept", Trouble(PortError::Parameters, 0), "/dev/ttyS1 refused the line settings"},
        AdviceCase{"SetUpFailed", Trouble(PortError::Buffers, EIO), "cannot set up /dev/ttyS1: Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
