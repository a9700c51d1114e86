/*
 * Turns a settings argument such as COM1,9600,N,8,1,N into port settings in two stages: one pass
 * records the comma positions and cuts six text fields, then the fields are checked one after
 * another against the texts accepted for them. A port field that does not convert raises an
 * exception, while a refused later field comes back as a message. The help line is worked out
 * separately by cutting the argument again, without touching any settings.
 */
#include "commandline/PortSettingsArgument.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Comma positions (1-based; 0 where the argument has fewer commas): entry 0 is
// always 0, entries 1 to 6 the first six commas.
using CommaTable = std::array<std::size_t, 7>;

// The stretch of `len` characters from 1-based position `start`: empty when
// the length is not positive, cut off at the end of the text.
std::string Stretch(const std::string& text, long long start, long long len) {
  if (start < 1) start = 1;
  if (len <= 0 || start > static_cast<long long>(text.size())) return {};
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len));
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Decimal digits only, within the range of a 32-bit integer.
std::uint16_t ConvertPortNumber(const std::string& field) {
  long long value = 0;
  bool ok = !field.empty();
  for (char c : field) {
    if (c < '0' || c > '9') ok = false;
    if (!ok) break;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so
    // the long long cannot overflow however long the field is.
    if (value > std::numeric_limits<std::int32_t>::max()) ok = false;
  }
  if (!ok) throw EConvertError("'" + field + "' ist kein g\u00fcltiger Integerwert");
  return static_cast<std::uint16_t>(value);
}

bool ConvertBaud(const std::string& field, TAfBaudrate& rate) {
  static const std::pair<const char*, TAfBaudrate> kSpeeds[] = {
      {"110", br110},     {"300", br300},     {"600", br600},      {"1200", br1200},
      {"2400", br2400},   {"4800", br4800},   {"9600", br9600},    {"19200", br19200},
      {"38400", br38400}, {"57600", br57600}, {"115200", br115200}};
  for (const auto& [text, value] : kSpeeds) {
    // The whole text must match, so 09600 or a trailing space is refused, and rate then keeps its
    // old value.
    if (field == text) {
      rate = value;
      return true;
    }
  }
  return false;
}

bool IsNumber(const std::string& field) {
  return !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
}

std::string Rejection(const char* what, const std::string& field) {
  return std::string(what) + " " + field + " not supported";
}

}  // namespace

SettingsFields CutSettingsArgument(const std::string& argument) {
  std::string work = argument;
  CommaTable comma{};
  std::size_t found = 0;
  for (auto pos = work.find(','); pos != std::string::npos; pos = work.find(',', pos + 1)) {
    if (++found < comma.size()) comma[found] = pos + 1;
    work[pos] = '#';
  }
  const auto c = [&](int j) { return static_cast<long long>(comma[j]); };
  // In COM1,9600,N,8,1,N the first comma is at 5 and the second at 10, so the port is 5 - 4 = 1
  // character from position 4 and the baud rate 10 - 5 - 1 = 4 characters from position 6. A
  // missing comma counts as 0, which makes the length up to it negative and that field empty. With
  // fewer than five commas the stop bits are therefore empty, although the handshake then takes
  // the whole text.
  return SettingsFields{
      Stretch(work, 4, c(1) - 4),
      Stretch(work, c(1) + 1, c(2) - c(1) - 1),
      Stretch(work, c(2) + 1, c(3) - c(2) - 1),
      Stretch(work, c(3) + 1, c(4) - c(3) - 1),
      Stretch(work, c(4) + 1, c(5) - c(4) - 1),
      Stretch(work, c(5) + 1, static_cast<long long>(work.size())),
  };
}

std::string ApplySettingsArgument(const std::string& argument, PortSettings& port) {
  const SettingsFields field = CutSettingsArgument(argument);

  port.ComNumber = ConvertPortNumber(field.port);

  if (!ConvertBaud(field.baud, port.BaudRate)) return Rejection("baudrate", field.baud);

  if (field.databits == "7") port.Databits = db7;
  else if (field.databits == "8") port.Databits = db8;
  else return Rejection("databits", field.databits);

  if (field.stopbits == "1") port.Stopbits = sbOne;
  else if (field.stopbits == "2") port.Stopbits = sbTwo;
  else return Rejection("stopbits", field.stopbits);

  // Upper case serves only the comparison; the rejection quotes the field as it was typed.
  const std::string parity = UpperAscii(field.parity);
  if (parity == "N") port.Parity = paNone;
  else if (parity == "O") port.Parity = paOdd;
  else if (parity == "E") port.Parity = paEven;
  else return Rejection("parity", field.parity);

  const std::string handshake = UpperAscii(field.handshake);
  if (handshake == "N") port.FlowControl = fwNone;
  else if (handshake == "S") port.FlowControl = fwXOnXOff;
  else if (handshake == "H") port.FlowControl = fwDtrDsr;
  else return Rejection("handshake", field.handshake);

  return {};
}

std::string SettingsArgumentHelp(const std::string& argument) {
  static const std::string kBeginWithPort =
      "the settings begin with COMn; on Linux point COMn at a device with OMVI_COMn=/dev/ttyUSB0";
  static const std::string kSixFields =
      "the settings are six fields, COMn,baud,parity,databits,stopbits,handshake, for example COM1,9600,N,8,1,N";
  const bool devicePath = argument.starts_with('/') || argument.starts_with('\\');
  if (devicePath || argument.find(':') != std::string::npos) return kBeginWithPort;
  if (std::count(argument.begin(), argument.end(), ',') < 5) return kSixFields;
  // Only digits are tested here, so a number too large for ConvertPortNumber gets no help line,
  // while COM,9600,N,8,1,N has an empty port field and does.
  if (!IsNumber(CutSettingsArgument(argument).port)) return kBeginWithPort;
  return {};
}
