/*
 * Pins down how a settings argument such as COM1,9600,N,8,1,N becomes a PortSettings, and which
 * message a bad one gets. ApplySettingsArgument returns an empty text when it accepts and the
 * rejection of one field otherwise, but throws EConvertError when the port number is no integer.
 * Outcome folds the first two results into one string by passing accepted settings on to
 * PortSummaryText. The help for malformed arguments, the summary and the usage text are compared
 * word for word as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "commandline/PortSettingsArgument.h"
#include "commandline/PortSummary.h"
#include "commandline/UsageText.h"

namespace {

// The help test reuses this type, with the help text in the second field.
struct Case {
  std::string argument;
  std::string expected;  // the rejection message, or the summary when accepted
};

// Starts from fresh settings on each call, so no case sees values of an earlier one. An
// EConvertError passes through, which is why port fields that do not convert have a test of their
// own.
std::string Outcome(const std::string& argument) {
  PortSettings port;
  const std::string rejection = ApplySettingsArgument(argument, port);
  return rejection.empty() ? PortSummaryText(port) : rejection;
}

// Data bits are checked before stop bits and parity: "X,9,3,Q" has four bad fields and reports the
// 9. A field before the handshake needs the comma after it, so in "COM1,9600" the baud rate counts
// as empty. The first three characters of the port are not compared, so XYZ3 is COM3, and the
// number wraps at 16 bits: 65537 - 65536 = 1.
TEST(PortSettingsArgument, AcceptsOrRejectsWithTheFirstFailingField) {
  const Case cases[] = {
      {"COM1,9600,N,8,1,N", "COM1 9600, None, 8, 1, None"},
      {"com2,19200,e,7,2,h", "COM2 19200, Even, 7, 2, DtrDsr"},
      {"XYZ3,9600,N,8,1,N", "COM3 9600, None, 8, 1, None"},
      {"COM10,110,o,8,2,s", "COM10 110, Odd, 8, 2, Soft"},
      {"COM65537,9600,N,8,1,N", "COM1 9600, None, 8, 1, None"},
      {"COM4,115200,N,8,1,n", "COM4 115200, None, 8, 1, None"},
      {"COM1,14400,N,8,1,N", "baudrate 14400 not supported"},
      {"COM1, 9600,N,8,1,N", "baudrate  9600 not supported"},
      {"COM1,9600 ,N,8,1,N", "baudrate 9600  not supported"},
      {"COM1,9600,x,8,1,N", "parity x not supported"},
      {"COM1,9600,X,9,3,Q", "databits 9 not supported"},
      {"COM1,9600,N,08,1,N", "databits 08 not supported"},
      {"COM1,9600,N,8,1.5,N", "stopbits 1.5 not supported"},
      {"COM1,9600,NN,8,1,N", "parity NN not supported"},
      {"COM1,9600,N,8,1,x", "handshake x not supported"},
      {"COM1,9600,N,8,1,", "handshake  not supported"},
      {"COM1,9600", "baudrate  not supported"},
      {"COM1,9600,N", "databits  not supported"},
      {"COM1,9600,N,8", "databits  not supported"},
      {"COM1,9600,N,8,1", "stopbits  not supported"},
      {"COM1,9600,N,8,1,N,X", "handshake N#X not supported"},
      {"COM1,9600,N,8,1,N,X,Y,,", "handshake N#X#Y## not supported"},
      {"COM1,9600,N,8,1,\"N\"", "handshake \"N\" not supported"},
      {"COM1,9600,\xe4,8,1,N", "parity \xe4 not supported"},
      // Only a-z are upper-cased.
      {"COM1,9600,\xe9,8,1,N", "parity \xe9 not supported"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(c.argument), c.expected) << c.argument;
}

TEST(PortSettingsArgument, AppliesEachAcceptedFieldBeforeTheNextCheck) {
  PortSettings port;
  // A rejection does not undo what was stored before it: the caller is left with the new port,
  // baud rate and data bits beside the old parity and flow control.
  EXPECT_EQ(ApplySettingsArgument("COM5,57600,E,7,9,S", port), "stopbits 9 not supported");
  EXPECT_EQ(port.ComNumber, 5);
  EXPECT_EQ(port.BaudRate, br57600);
  EXPECT_EQ(port.Databits, db7);
  // Checked after stop bits, so still the defaults.
  EXPECT_EQ(port.Parity, paNone);
  EXPECT_EQ(port.FlowControl, fwNone);
}

// The number is whatever follows the first three characters, blanks included, so "COM 1" fails on
// ' 1'. A number too large for an integer throws here, unlike 65537 above, which converts and then
// wraps.
TEST(PortSettingsArgument, PortFieldThatDoesNotConvert) {
  const std::pair<std::string, std::string> cases[] = {
      {"COM1", "''"},  // no comma: the port field is empty
      {"COMX,9600,N,8,1,N", "'X'"},
      {"COM 1,9600,N,8,1,N", "' 1'"},
      {"COM1a,9600,N,8,1,N", "'1a'"},
      {",,,,,", "''"},
      {"COM99999999999,9600,N,8,1,N", "'99999999999'"},
  };
  for (const auto& [argument, quoted] : cases) {
    PortSettings port;
    try {
      ApplySettingsArgument(argument, port);
      // Without this a case that throws nothing would pass unnoticed.
      ADD_FAILURE() << argument << " was accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), quoted + " ist kein g\u00fcltiger Integerwert") << argument;
    }
  }
}

TEST(PortSettingsArgument, SurvivesHugeAndOddArguments) {
  const std::string commas(10000, ',');
  PortSettings port;
  // With commas alone the port field is empty, and its conversion throws before the empty baud
  // rate can be reported.
  EXPECT_THROW(ApplySettingsArgument(commas, port), EConvertError);

  const std::string longTail = "COM1,9600,N,8,1,N" + std::string(100000, 'x');
  EXPECT_EQ(Outcome(longTail), "handshake N" + std::string(100000, 'x') + " not supported");

  const std::string manyCommas = "COM1,9600,N,8,1,N" + commas;
  // Five commas separate the six fields; the 10000 after them belong to the handshake and show as
  // '#'.
  EXPECT_EQ(Outcome(manyCommas), "handshake N" + std::string(10000, '#') + " not supported");

  const std::string longBaud = "COM1," + std::string(5000, '9') + ",N,8,1,N";
  // An overlong baud rate comes back as an ordinary rejection, not as an EConvertError like an
  // overlong port number.
  EXPECT_EQ(Outcome(longBaud), "baudrate " + std::string(5000, '9') + " not supported");
}

TEST(PortSettingsArgument, CutsFieldsFromTheWorkingCopy) {
  const SettingsFields f = CutSettingsArgument("AB,1,2");
  EXPECT_EQ(f.port, "");  // the first comma stands before character 4
  EXPECT_EQ(f.baud, "1");
  EXPECT_EQ(f.parity, "");
  // The commas become '#' in the copy and the text around them stays. With too few commas the
  // handshake is the whole copy from its start, not just the part after the last comma.
  EXPECT_EQ(f.handshake, "AB#1#2");
}

// Help only where it says what the first try got wrong, never for a field
// that was given and refused.
TEST(PortSettingsArgument, HelpsTheFirstTriesOnly) {
  const std::string port = "the settings begin with COMn; on Linux point COMn at a device with OMVI_COMn=/dev/ttyUSB0";
  const std::string fields =
      "the settings are six fields, COMn,baud,parity,databits,stopbits,handshake, for example COM1,9600,N,8,1,N";
  // An empty text means no help. The port is judged before the number of fields:
  // "COM1:9600,N,8,1,N" has only five, yet gets the help on the port.
  const Case cases[] = {
      {"/dev/ttyUSB0,9600,N,8,1,N", port},
      {"\\\\.\\COM3,9600,N,8,1,N", port},
      {"COM1:9600,N,8,1,N", port},
      {"/dev/ttyUSB0", port},  // a path before too few fields
      {"COM,9600,N,8,1,N", port},
      {"COM1,9600,N,8,1", fields},
      {"COM1", fields},
      {"", fields},
      {"COM1,14400,N,8,1,N", ""},
      {"COM1,9600,N,8,1,Q", ""},
      {"COM1,9600,N,8,1,N,X", ""},
  };
  for (const auto& [argument, help] : cases) EXPECT_EQ(SettingsArgumentHelp(argument), help) << argument;
}

TEST(PortSummary, NamesEveryValue) {
  PortSettings port;
  // The largest number the port can hold, given the wrap at 65536.
  port.ComNumber = 65535;
  port.BaudRate = br56000;
  port.Parity = paSpace;
  port.Databits = db4;
  port.Stopbits = sbOneAndHalf;
  port.FlowControl = fwRtsCts;
  // For br56000 the summary has neither a rate nor the comma after it, while br256000 below is
  // printed. One and a half stop bits appear with a decimal comma, so the summary cannot be split
  // at its commas.
  EXPECT_EQ(PortSummaryText(port), "COM65535 Space, 4, 1,5, RtsCts");
  port.BaudRate = br256000;
  port.Parity = paMark;
  EXPECT_EQ(PortSummaryText(port), "COM65535 256000, Mark, 4, 1,5, RtsCts");
}

// The second of the seven lines is empty, and no break follows the last.
TEST(UsageText, IsSevenLinesJoinedByCrLf) {
  EXPECT_EQ(UsageText(),
            "please start like this: omvi_32.exe <COMx,baud,parity,databits,stopbits,handshake> "
            "<file name>\r\n\r\nbaud: 110 - 115200,\r\nparity: n=None, o=Odd, e=Even,\r\n"
            "databits: 7 - 8,\r\nstopbits: 1 - 2,\r\nhandshake: n=none, h=hardware, s=Xon/Xoff,");
}

}  // namespace
