/*
 * Turns signals into bytes in a pipe that an event loop can wait on. Watch makes the pipe and
 * installs the handler; Take empties it, so several signals give one true.
 */
#include "ui/posix/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace termination_signals {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  // The write may change errno under the code the signal interrupted.
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already says that a signal came.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = savedErrno;
}

int SetUp() {
  ::signal(SIGPIPE, SIG_IGN);
  // Made before the handlers, which write to it. Non-blocking, so a full pipe cannot hang the
  // handler and an empty one ends Take's loop.
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  return g_pipe[0];
}

}  // namespace

int Watch() {
  static const int readEnd = SetUp();
  return readEnd;
}

bool Take() {
  if (g_pipe[0] < 0) return false;
  bool came = false;
  char bytes[64];
  for (;;) {
    const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
    if (got > 0) {
      came = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return came;
  }
}

}  // namespace termination_signals
