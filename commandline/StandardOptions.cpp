#include "commandline/StandardOptions.h"

#include "commandline/UsageText.h"

std::optional<std::string> StandardOptionAnswer(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--version") return std::string("omvi_32 ") + OMVI_VERSION + "\n";
  if (args[0] != "--help" && args[0] != "-h") return std::nullopt;
  std::string text;
  for (const char c : UsageText())
    if (c != '\r') text += c;
  // The usage box keeps its text as it is; here the program is the one this
  // system runs.
  if (const auto exe = text.find("omvi_32.exe"); exe != std::string::npos) text.erase(exe + 7, 4);
  return text + "\n";
}
