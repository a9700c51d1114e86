// A simulated instrument for trying and testing the program without a serial
// device: it answers on a pseudo-terminal the way the instrument does.

#include "testbed/PseudoTerminal.h"
#include "tools/DevsimOptions.h"
#include "tools/InstrumentSession.h"
#include "tools/LineSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

// Written by the handler and read by the session's loops, hence volatile sig_atomic_t.
volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

void catchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = onSignal;  // no SA_RESTART: poll returns and sees the flag
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // Writing to a closed pipe then fails with an error that the writer can report, instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
}

// An empty name gives -1, which the session treats as "not wanted".
int createOutput(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  return fd;
}

// In a burst the generated lines are endless, because the session's byte count is the limit. A
// file ignores count and eol, and is opened as binary so that its line endings stay as they are.
LineSource lineSource(const DevsimOptions& options) {
  if (options.file.empty()) return LineSource::generated(options.burst >= 0 ? -1 : options.count, options.eol);
  std::ifstream in(options.file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + options.file);
  std::ostringstream content;
  content << in.rdbuf();
  return LineSource::fromContent(content.str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  const std::optional<DevsimOptions> options = parseDevsimOptions(argc, argv, error, help);
  // Help is looked at first because parsing returns the defaults along with it.
  if (help) {
    std::fputs(devsimHelpText, stdout);
    return 0;
  }
  if (!options) {
    std::fprintf(stderr, "omvi_devsim: %s (see --help)\n", error.c_str());
    return 2;
  }
  try {
    // From here on a signal makes run return, so the locals are destroyed in the normal way.
    catchEndingSignals();
    // The input is read and the outputs are created before the device path is printed, so a bad
    // file name fails before anyone connects.
    LineSource source = lineSource(*options);
    const int recordFd = createOutput(options->record);
    const int sentFd = createOutput(options->sent);
    PseudoTerminal line;
    if (!options->link.empty()) line.LinkAs(options->link);
    std::printf("%s\n", line.SlavePath().c_str());
    // Into a pipe stdout is buffered, and a script waiting for the path would not see it while the
    // session runs.
    std::fflush(stdout);
    InstrumentSession session(line, *options, std::move(source), recordFd, sentFd);
    return session.run(interrupted);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_devsim: %s\n", failure.what());
    return 1;
  }
}
