/*
 * Reads the command line from left to right into a DevsimOptions that starts out with its
 * defaults. Apart from --help, an option takes the argument after it as its value, which is stored
 * as text or goes through one of the converters below. The first bad argument ends the reading
 * with a message in error and no options.
 */
#include "tools/DevsimOptions.h"

#include <charconv>
#include <string_view>

// The defaults named here repeat the initialisers of DevsimOptions by hand, so a change to one
// needs the same change in the other.
const char* const devsimHelpText =
    "usage: omvi_devsim [options]\n"
    "A simulated instrument on a pseudo-terminal. Prints the device path on its\n"
    "first line of output, waits for the start sequence 1B 02 0D, sends its data,\n"
    "stops sending at the stop sequence 1B 03 0D and ends when the program closes\n"
    "the line.\n"
    "\n"
    "  --link PATH        also make PATH a symbolic link to the device\n"
    "  --count N          generated lines to send (default 5)\n"
    "  --interval MS      time between lines (default 500)\n"
    "  --eol crlf|lf|cr   ending of generated lines (default crlf)\n"
    "  --file PATH        send this file line by line, bytes unchanged, instead\n"
    "  --burst N          send N bytes of generated lines at full speed instead;\n"
    "                     with --file, the file's bytes, at most N\n"
    "  --vanish-after N   close the line after N lines, at the next line's time\n"
    "  --deaf MS          a line that reads nothing: send nothing, take nothing\n"
    "                     for MS, then take what waits (see --record) and end\n"
    "  --answer N         answer the stop sequence with N bytes, one a millisecond\n"
    "  --answer-delay MS  begin the answer MS after the stop sequence (default 0)\n"
    "  --closed PATH      when the program closes the line after the stop sequence,\n"
    "                     write to PATH \"closed=MS last-sent=MS\": the close and\n"
    "                     the last byte sent, in ms after the stop sequence\n"
    "  --record PATH      write every byte received from the program to PATH\n"
    "  --sent PATH        write every byte sent to the program to PATH\n"
    "  --settings PATH    write the line settings the program chose to PATH, as\n"
    "                     \"speed=9600 stop=1 flow=none raw=yes\"\n"
    "  --timeout MS       end with exit code 3 after MS; 0 waits for ever (default)\n"
    "  --help             this text\n";

namespace {

// The whole text must be a number: "12x" fails because the conversion stops before the x, and an
// empty text or an overflow fails through ec. "-1" converts but is refused, which keeps the -1
// that marks burst, vanishAfter and deafMs as unset out of reach of the command line. value may
// have been written even when the result is false.
bool toNumber(std::string_view text, long long& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Goes through long long so that the range is checked before narrowing: 2147483647 passes,
// 2147483648 is refused and value stays as it was.
bool toInt(std::string_view text, int& value) {
  long long wide = 0;
  if (!toNumber(text, wide) || wide > 0x7fffffff) return false;
  value = static_cast<int>(wide);
  return true;
}

bool toEol(std::string_view text, std::string& eol) {
  if (text == "crlf") eol = "\r\n";
  else if (text == "lf") eol = "\n";
  else if (text == "cr") eol = "\r";
  else return false;
  return true;
}

}  // namespace

std::optional<DevsimOptions> parseDevsimOptions(int argc, char** argv, std::string& error, bool& help) {
  DevsimOptions options;
  help = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    // Tested before the value is fetched, as --help has none. It returns at once, with the options
    // read so far, and the arguments after it go unread.
    if (name == "--help") {
      help = true;
      return options;
    }
    // Comes before the name is looked up, so an unknown option in last place is reported as
    // missing its value.
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(name);
      return std::nullopt;
    }
    // Taken whatever it looks like: in "--link --help" the link is named "--help". When an option
    // is given twice, the later value wins.
    std::string_view value = argv[++i];
    // Stays true for the options that store text, which accept any value.
    bool ok = true;
    if (name == "--link") options.link = value;
    else if (name == "--record") options.record = value;
    else if (name == "--sent") options.sent = value;
    else if (name == "--settings") options.settings = value;
    else if (name == "--file") options.file = value;
    else if (name == "--count") ok = toInt(value, options.count);
    else if (name == "--interval") ok = toInt(value, options.intervalMs);
    else if (name == "--eol") ok = toEol(value, options.eol);
    else if (name == "--burst") ok = toNumber(value, options.burst);
    else if (name == "--vanish-after") ok = toInt(value, options.vanishAfter);
    else if (name == "--deaf") ok = toInt(value, options.deafMs);
    else if (name == "--answer") ok = toInt(value, options.answer);
    else if (name == "--answer-delay") ok = toInt(value, options.answerDelayMs);
    else if (name == "--closed") options.closed = value;
    else if (name == "--timeout") ok = toInt(value, options.timeoutMs);
    else {
      error = "unknown option " + std::string(name);
      return std::nullopt;
    }
    if (!ok) {
      error = "bad value for " + std::string(name) + ": " + std::string(value);
      return std::nullopt;
    }
  }
  return options;
}
