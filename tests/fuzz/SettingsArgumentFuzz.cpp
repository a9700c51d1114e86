// Any settings argument, however long or odd: cutting and checking it either
// accepts it, rejects one field with its message, or finds a port field that
// does not convert; nothing else, and never outside its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commandline/PortSettingsArgument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A command-line argument ends at its first NUL.
  std::string argument(reinterpret_cast<const char*>(data), size);
  argument.resize(argument.find('\0') == std::string::npos ? size : argument.find('\0'));
  const SettingsFields fields = CutSettingsArgument(argument);
  // Each field is a stretch of the argument, its commas shown as "#".
  std::string shown = argument;
  for (char& c : shown)
    if (c == ',') c = '#';
  for (const std::string* field :
       {&fields.port, &fields.baud, &fields.parity, &fields.databits, &fields.stopbits, &fields.handshake})
    if (shown.find(*field) == std::string::npos) std::abort();

  PortSettings port;
  std::string message;
  try {
    message = ApplySettingsArgument(argument, port);
  } catch (const EConvertError& error) {
    if (!std::string(error.what()).ends_with("ist kein g\xc3\xbcltiger Integerwert")) std::abort();
    return 0;
  }
  if (!message.empty() && !message.ends_with(" not supported")) std::abort();
  if (message.empty() && (port.BaudRate > brUser || port.Parity > paSpace || port.Databits > db8 ||
                          port.Stopbits > sbTwo || port.FlowControl > fwDtrDsr))
    std::abort();
  return 0;
}
