// Cutting and checking the settings argument "COMx,baud,parity,databits,
// stopbits,handshake", field by field, applying each accepted value at once.
#pragma once

#include <stdexcept>
#include <string>

#include "serial/PortSettings.h"

// A port field that is not a decimal integer. Its message is the conversion
// error the error box shows: "'%s' ist kein gültiger Integerwert".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fields as cut from the argument, before any check.
struct SettingsFields {
  std::string port, baud, parity, databits, stopbits, handshake;
};

// Finds the commas and cuts the six fields. Every comma is overwritten by "#"
// in the working copy, so text after a sixth comma stays in the handshake
// field with its commas shown as "#".
SettingsFields CutSettingsArgument(const std::string& argument);

// Checks the fields in the order port, baud, data bits, stop bits, parity,
// handshake, writing each accepted value into `port` before the next check.
// Returns the rejection message of the first field that fails, or an empty
// text when all six were accepted. Throws EConvertError for a port field that
// does not convert.
std::string ApplySettingsArgument(const std::string& argument, PortSettings& port);

// The line of help after the message that refuses the argument, for the
// first tries people make: a device path or a ':' where COMn belongs, too
// few fields, a port field that is no number. Empty for any other refusal.
std::string SettingsArgumentHelp(const std::string& argument);
