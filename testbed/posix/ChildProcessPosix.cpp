/*
 * Starts a program with fork and exec and follows it until it ends. The constructor prepares
 * strings, files and pipe, forks, and the child arranges its folder, descriptors and rights before
 * exec. WaitFor alone reaps the child and records status_ and usage_; Running, Kill, End and the
 * destructor all go through it. Once status_ is set no signal is sent any more, since the system
 * may give the pid to another process.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "testbed/ChildProcess.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uid_t kNobody = 65534;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Copies our entries except those named in `extra` or `unset`, then appends `extra`. With A=1 and
// B=2 of ours, extra A=3 and unset B, the result is A=3 alone. A name in both lists is still set.
std::vector<std::string> ChildEnvironment(const ChildProcess::Environment& extra,
                                          const std::vector<std::string>& unset) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    const bool replaced =
        std::any_of(extra.begin(), extra.end(), [&](const auto& variable) { return variable.first == name; });
    if (replaced || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
    result.emplace_back(text);
  }
  for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
  return result;
}

// The null-ended array exec expects. It points into `strings`, which must stay alive and unchanged
// while the array is used.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// In the child, between fork and exec.
bool Put(int from, int to, int devNull) { return ::dup2(from >= 0 ? from : devNull, to) >= 0; }

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

}  // namespace

void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << (status.exited ? "exit code " : "signal ") << status.code;
}

ChildProcess::ChildProcess(const Launch& launch) {
  // Built before the fork: in the child, allocating could hang on a lock that another thread held
  // at that moment.
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> env = ChildEnvironment(launch.env, launch.unset);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);
  const bool dropPrivileges = launch.unprivileged && ::geteuid() == 0;

  int pipeEnds[2] = {-1, -1};
  if (launch.outToPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) Fail("pipe");
  // Made before the child starts, so that a file is there to be read at once.
  const int outFile = launch.outFile.empty() ? -1 : CreateOutputFile(launch.outFile);
  const int errFile = launch.errFile.empty() ? -1 : CreateOutputFile(launch.errFile);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) Fail("/dev/null");

  // Blocked here, around the fork, so that no signal reaches the child before.
  sigset_t blocked;
  sigset_t before;
  sigemptyset(&blocked);
  for (const int signal : launch.blocked) sigaddset(&blocked, signal);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
  pid_ = ::fork();
  // Only the child keeps the blocked set, which exec preserves. A failed fork passes here too, so
  // our mask is restored before Fail throws.
  if (pid_ != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    if (launch.ownGroup) ::setpgid(0, 0);
    // A failed step in the child shows up as exit code 126, a failed exec as 127, not as an
    // exception. _exit skips our exit handlers and leaves our buffered output unwritten.
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    // The extra descriptor first, so that moving it cannot take a standard one.
    if (launch.extra >= 0 && !Put(::fcntl(launch.extra, F_DUPFD, 10), 3, devNull)) ::_exit(126);
    // The pipe wins over the file, and the file over the given descriptor.
    const int out = launch.outToPipe ? pipeEnds[1] : outFile >= 0 ? outFile : launch.out;
    const int err = errFile >= 0 ? errFile : launch.err;
    if (!Put(launch.in, 0, devNull) || !Put(out, 1, devNull) || !Put(err, 2, devNull)) ::_exit(126);
    if (launch.outClosed) ::close(1);
    if (launch.errClosed) ::close(2);
    // The user goes last: without root's rights, changing the groups would be refused.
    if (dropPrivileges && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(126);
    ::execvpe(argvPointers[0], argvPointers.data(), envPointers.data());
    ::_exit(127);
  }
  // Our copy of the pipe's write end must go, or ReadLine would never see the output end.
  for (const int ours : {devNull, outFile, errFile, pipeEnds[1]})
    if (ours >= 0) ::close(ours);
  outPipe_ = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
  Kill();
  if (outPipe_ >= 0) ::close(outPipe_);
}

std::optional<ExitStatus> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!status_) {
    int raw = 0;
    rusage used{};
    // With WNOHANG, 0 means still running, so this polls every 2 ms; a limit of 0 looks exactly
    // once.
    const pid_t done = ::wait4(pid_, &raw, WNOHANG, &used);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? ExitStatus{true, WEXITSTATUS(raw)} : ExitStatus{false, WTERMSIG(raw)};
      // Linux gives ru_maxrss in KiB: 51200 becomes 50 MiB.
      usage_ = {Seconds(used.ru_utime) + Seconds(used.ru_stime), static_cast<double>(used.ru_maxrss) / 1024};
      break;
    }
    if (done < 0 && errno != EINTR) Fail("wait4");
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

// Also reaps a child that has ended, filling in its status and usage.
bool ChildProcess::Running() { return !WaitFor(std::chrono::milliseconds(0)); }

void ChildProcess::Signal(int number) {
  if (pid_ > 0 && !status_) ::kill(pid_, number);
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  WaitFor(std::chrono::seconds(10));
}

ExitStatus ChildProcess::End() {
  Signal(SIGTERM);
  if (const auto status = WaitFor(std::chrono::seconds(5))) return *status;
  Kill();
  // The default, a signal numbered -1, stands for a child not reaped within Kill's 10 s.
  return status_.value_or(ExitStatus{});
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Buffered lines come first, even when the limit is 0. From "a\nb" this returns "a" and keeps
    // "b" for the next read to complete.
    if (const auto end = unread_.find('\n'); end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || outPipe_ < 0) return std::nullopt;
    pollfd watch{outPipe_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left is worked out anew.
    if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(outPipe_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    unread_.append(buffer, static_cast<std::size_t>(got));
  }
}

int CreateOutputFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create " + path.string());
  return fd;
}
