// Arguments the program refuses: it says why, and ends without touching the
// capture file or the port.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace e2e {
namespace {

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string message;    // as it appears on standard error
  std::string help = {};  // the line after it, if any
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// The breaks inside are CR LF and the last line has none. The refusal test adds the single LF that
// ends the message, and the --help test converts the whole text with withLfEnds.
const std::string usageText =
    "please start like this: omvi_32.exe <COMx,baud,parity,databits,stopbits,handshake> "
    "<file name>\r\n"
    "\r\n"
    "baud: 110 - 115200,\r\n"
    "parity: n=None, o=Odd, e=Even,\r\n"
    "databits: 7 - 8,\r\n"
    "stopbits: 1 - 2,\r\n"
    "handshake: n=none, h=hardware, s=Xon/Xoff,";

// The arguments of each case are paired with the exact message they must produce, so both the
// choice of the complaint and its wording are fixed.
class RefusedCommandLine : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedCommandLine, TellsWhyAndEndsWithoutFileOrPort) {
  Sandbox sandbox;
  DevSim device(sandbox);
  PutFileBytes(sandbox / "cap.txt", "earlier\n");

  Program program(sandbox, GetParam().args, {.env = {{"OMVI_COM1", device.device()}}});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  const std::string help = GetParam().help;
  // Under wine every line the program writes ends in CR LF; the harness
  // makes only the last one LF.
  const std::string lineEnd = programRunsUnderWine() ? "\r\n" : "\n";
  EXPECT_EQ(program.stderrText(), GetParam().message + (help.empty() ? "\n" : lineEnd + help + "\n"));
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists(sandbox / "cap.BAK"));
  EXPECT_EQ(device.received(), "");
}

const std::string longHandshake(5000, 'N');
const std::string beginWithPort =
    "the settings begin with COMn; on Linux point COMn at a device with OMVI_COMn=/dev/ttyUSB0";
const std::string sixFields =
    "the settings are six fields, COMn,baud,parity,databits,stopbits,handshake, for example COM1,9600,N,8,1,N";

INSTANTIATE_TEST_SUITE_P(
    , RefusedCommandLine,
    testing::Values(Refusal{"NoArguments", {}, usageText}, Refusal{"NoFileName", {"COM1,9600,N,8,1,N"}, usageText},
                    Refusal{"EmptyFileName", {"COM1,9600,N,8,1,N", ""}, usageText},
                    Refusal{"UnlistedSpeed", {"COM1,14400,N,8,1,N", "cap.txt"}, "baudrate 14400 not supported"},
                    Refusal{"SpeedWithBlank", {"COM1, 9600,N,8,1,N", "cap.txt"}, "baudrate  9600 not supported"},
                    Refusal{"ParityAsTyped", {"COM1,9600,x,8,1,N", "cap.txt"}, "parity x not supported"},
                    Refusal{"DatabitsCheckedFirst", {"COM1,9600,X,9,3,Q", "cap.txt"}, "databits 9 not supported"},
                    Refusal{"DatabitsLeadingZero", {"COM1,9600,N,08,1,N", "cap.txt"}, "databits 08 not supported"},
                    Refusal{"StopbitsBeforeParity", {"COM1,9600,X,8,1.5,N", "cap.txt"}, "stopbits 1.5 not supported"},
                    Refusal{"HandshakeAsTyped", {"com1,9600,e,7,2,z", "cap.txt"}, "handshake z not supported"},
                    Refusal{"OneComma", {"COM1,9600", "cap.txt"}, "baudrate  not supported", sixFields},
                    Refusal{"TwoCommas", {"COM1,9600,N", "cap.txt"}, "databits  not supported", sixFields},
                    Refusal{"ThreeCommas", {"COM1,9600,N,8", "cap.txt"}, "databits  not supported", sixFields},
                    Refusal{"FourCommas", {"COM1,9600,N,8,1", "cap.txt"}, "stopbits  not supported", sixFields},
                    Refusal{"SixCommas", {"COM1,9600,N,8,1,N,X", "cap.txt"}, "handshake N#X not supported"},
                    Refusal{"EightCommas", {"COM1,9600,N,8,1,N,X,Y,Z", "cap.txt"}, "handshake N#X#Y#Z not supported"},
                    Refusal{"LongArgument",
                            {"COM1,9600,N,8,1," + longHandshake, "cap.txt"},
                            "handshake " + longHandshake + " not supported"},
                    Refusal{"PortNotANumber",
                            {"COMX,9600,N,8,1,N", "cap.txt"},
                            "'X' ist kein gültiger Integerwert.",
                            beginWithPort},
                    Refusal{"NoComma", {"COM1", "cap.txt"}, "'' ist kein gültiger Integerwert.", sixFields},
                    Refusal{"DevicePath",
                            {"/dev/ttyUSB0,9600,N,8,1,N", "cap.txt"},
                            "'v/ttyUSB0' ist kein gültiger Integerwert.",
                            beginWithPort},
                    Refusal{"Colon", {"COM1:9600", "cap.txt"}, "'' ist kein gültiger Integerwert.", beginWithPort}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The port field maps to the device of that number, whatever its first three
// characters and letter case; numbers keep their low 16 bits. The line gets
// the speed, stop bits and handshake asked for, and passes every byte
// unchanged (a pseudo-terminal cannot show data bits and parity).
struct AcceptedSettings {
  const char* name;
  std::string settings;
  // The variable that has to lead to the device if the port number was read as expected. With any
  // other number the program would not find this instrument.
  std::string portVariable;
  std::string lineSettings;
};

void PrintTo(const AcceptedSettings& accepted, std::ostream* out) { *out << accepted.name; }

class AcceptedCommandLine : public testing::TestWithParam<AcceptedSettings> {};

TEST_P(AcceptedCommandLine, CapturesFromThePortItNames) {
  Sandbox sandbox;
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, "7.5 V\r\n")});

  Program program(sandbox, {GetParam().settings, "cap.txt"}, {.env = {{GetParam().portVariable, device.device()}}});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  // The instrument ends after the program lets go of the line, so waiting here makes its record
  // complete, stop sequence included, before it is read.
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), "");
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  // Under wine, wine's serial driver sets the line up its own way.
  if (!programRunsUnderWine()) {
    EXPECT_EQ(device.lineSettings(), GetParam().lineSettings);
  }
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "7.5 V\r\n");
}

// In Above16Bits, 65537 - 65536 = 1, so the run must use OMVI_COM1. The h handshake reads as
// flow=none on this line, while s reads as flow=xonxoff.
INSTANTIATE_TEST_SUITE_P(
    , AcceptedCommandLine,
    testing::Values(
        AcceptedSettings{"LowerCaseWithHandshake", "com2,19200,e,7,2,h", "OMVI_COM2",
                         "speed=19200 stop=2 flow=none raw=yes"},
        AcceptedSettings{"PrefixUnchecked", "XYZ3,9600,N,8,1,N", "OMVI_COM3", "speed=9600 stop=1 flow=none raw=yes"},
        AcceptedSettings{"TwoDigits", "COM10,115200,o,8,2,s", "OMVI_COM10", "speed=115200 stop=2 flow=xonxoff raw=yes"},
        AcceptedSettings{"Above16Bits", "COM65537,110,N,7,1,N", "OMVI_COM1", "speed=110 stop=1 flow=none raw=yes"}),
    [](const testing::TestParamInfo<AcceptedSettings>& info) { return std::string(info.param.name); });

struct InformationOption {
  const char* name;
  std::vector<std::string> args;
  std::string stdoutPattern;  // a regular expression
  int exitCode = 0;           // the stale display makes the run headless: a rejected argument gives 2
};

void PrintTo(const InformationOption& option, std::ostream* out) { *out << option.name; }

class StandardOption : public testing::TestWithParam<InformationOption> {};

// As the only argument --help and --version answer on standard output, before
// any display is looked for, and the program ends with exit code 0.
TEST_P(StandardOption, AnswersOnStandardOutputAlone) {
  if (programRunsUnderWine()) GTEST_SKIP() << "the Windows program takes them as a settings argument";
  Sandbox sandbox;

  Program program(sandbox, GetParam().args, {.env = {{"DISPLAY", ":987"}}, .boxTimeoutMs = 200, .offscreen = false});

  EXPECT_EQ(program.waitForExit(), (ExitStatus{true, GetParam().exitCode}));
  EXPECT_TRUE(std::regex_match(program.stdoutText(), std::regex(GetParam().stdoutPattern))) << program.stdoutText();
  if (!GetParam().stdoutPattern.empty()) {
    EXPECT_EQ(program.stderrText(), "");
  }
  EXPECT_TRUE(folderEntries(sandbox.work()).empty());
}

// Turns the usage text into the form printed by --help: every CR goes, so CR LF CR LF becomes two
// LFs, and a final LF is added.
std::string withLfEnds(std::string text) {
  std::erase(text, '\r');
  return text + "\n";
}

// The usage text, naming the program as it is called here.
std::string helpText() {
  std::string text = withLfEnds(usageText);
  const std::string exe = "omvi_32.exe ";
  return text.replace(text.find(exe), exe.size(), "omvi_32 ");
}

// Puts a backslash before each character special to a regular expression, so that the text matches
// only itself: omvi_32.exe becomes omvi_32\.exe. In the replacement, $& stands for the matched
// character.
std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

INSTANTIATE_TEST_SUITE_P(, StandardOption,
                         testing::Values(InformationOption{"Help", {"--help"}, escaped(helpText())},
                                         InformationOption{"ShortHelp", {"-h"}, escaped(helpText())},
                                         InformationOption{"Version", {"--version"}, R"(omvi_32 \d+\.\d+\.\d+\n)"},
                                         InformationOption{"HelpWithAFile", {"--help", "cap.txt"}, "", 2}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
