/*
 * Collects bytes into one argument at a time, with a quote flag deciding whether blanks end it.
 */
#include "ui/CommandLine.h"

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false;
  auto finish = [&] {
    if (!arg.empty()) args.push_back(arg);
    arg.clear();
  };
  for (const char c : line) {
    if (c == '"') {
      // Quotes may sit inside an argument: a"b c"d gives ab cd.
      quoted = !quoted;
    } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
      finish();
    } else {
      arg += c;
    }
  }
  finish();
  return args;
}
