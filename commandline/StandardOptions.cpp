/*
 * Answers a lone --help or --version with text ready to print; nullopt leaves the arguments to the
 * caller.
 */
#include "commandline/StandardOptions.h"

#include "commandline/UsageText.h"

std::optional<std::string> StandardOptionAnswer(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--version") return std::string("omvi_32 ") + OMVI_VERSION + "\n";
  if (args[0] != "--help") return std::nullopt;
  std::string text;
  for (const char c : UsageText())
    if (c != '\r') text += c;
  return text + "\n";
}
