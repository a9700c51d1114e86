#pragma once

#include <optional>
#include <string>

// What the simulated instrument does in one run, as given on its command line.
struct DevsimOptions {
  std::string link;          // symbolic link to the device path, made and removed by us
  std::string record;        // every byte received from the program
  std::string sent;          // every byte sent to the program
  std::string settings;      // the line settings the program chose
  std::string file;          // send this file's lines instead of generated ones
  int count = 5;             // generated lines to send
  int intervalMs = 500;      // between lines
  std::string eol = "\r\n";  // ending of generated lines
  long long burst = -1;      // bytes to send at full speed instead of lines
  int vanishAfter = -1;      // close the line after this many lines
  int deafMs = -1;           // read nothing for this long, then take what waits and end
  int answer = 0;            // bytes sent after the stop sequence, one a millisecond
  int answerDelayMs = 0;     // from the stop sequence to the answer's first byte
  std::string closed;        // when the program closed the line, after the stop sequence
  int timeoutMs = 0;         // give up after this long; 0 waits for ever
};

// Fills the options from argv; on a bad argument returns nothing and sets
// error. --help sets help and returns the defaults.
std::optional<DevsimOptions> parseDevsimOptions(int argc, char** argv, std::string& error, bool& help);

extern const char* const devsimHelpText;
