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

// Runs before the standard streams are looked at, so a pipe end must not take
// the number of one the program was started without.
bool MakePipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    g_pipe[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
    ::close(ends[i]);
  }
  if (g_pipe[0] >= 0 && g_pipe[1] >= 0) return true;
  for (int& end : g_pipe) {
    if (end >= 0) ::close(end);
    end = -1;
  }
  return false;
}

int SetUp() {
  ::signal(SIGPIPE, SIG_IGN);
  if (!MakePipe()) return -1;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
    sigaddset(&handled, signal);
  }
  // A signal blocked by whoever started the program would leave only kill -9
  // to end a run; one that came while it was blocked is taken now.
  ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
  return g_pipe[0];
}

}  // namespace

int Watch() {
  static const int readEnd = SetUp();
  return readEnd;
}

bool Drain() {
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
