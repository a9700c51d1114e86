/*
 * Starts child processes by fork and exec and collects their exit status and resource use through
 * wait4. StartChild returns a pid that the caller must pass on to WaitChild or EndChild; once
 * either has returned a result, the pid is spent and must not be used again. TimeCommand joins the
 * start and the wait into one measurement.
 */
#include "bench/Child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A negative source becomes /dev/null, opened for both directions so that it serves as input or
// output. The copy made by dup2 does not inherit close-on-exec, so it stays open in the new
// program even when the source would not.
void Put(int from, int to) {
  if (from < 0) from = ::open("/dev/null", O_RDWR);
  if (from != to) ::dup2(from, to);
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 const std::filesystem::path& folder, ChildFiles files) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // Both arrays point into strings owned by argv and env, so env must not change from here on.
  // They are built before the fork because allocating memory in the child could hang if another
  // thread held the heap's lock at that moment.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A group of its own: picocom, ending, signals its whole group.
    ::setpgid(0, 0);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. The parent sees a failure here as exit status 126, or 127
    // when exec fails, not as an exception.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // The extra descriptor first, so that the standard ones cannot land on 3.
    if (files.extra >= 0) {
      const int moved = ::fcntl(files.extra, F_DUPFD, 10);
      Put(moved, 3);
    }
    Put(files.in, 0);
    Put(files.out, 1);
    Put(files.err, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

std::optional<Ended> WaitChild(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  Ended ended;
  for (;;) {
    // With WNOHANG the call returns 0 while the child still runs. The child is checked before the
    // clock, so even a limit of 0 makes one check.
    const pid_t got = ::wait4(pid, &ended.status, WNOHANG, &ended.usage);
    if (got == pid) return ended;
    if (got < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Ended EndChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  // A child that has not ended 5 seconds after SIGTERM gets SIGKILL, which it cannot catch or
  // ignore.
  if (auto ended = WaitChild(pid, std::chrono::seconds(5))) return *ended;
  ::kill(pid, SIGKILL);
  return *WaitChild(pid, std::chrono::seconds(5));
}

CommandTime TimeCommand(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
  const auto start = Clock::now();
  const pid_t pid = StartChild(argv, {}, folder);
  const auto ended = WaitChild(pid, std::chrono::minutes(5));
  // The exit code has meaning only after WIFEXITED, so a child killed by a signal is sorted out
  // before WEXITSTATUS is read.
  if (!ended || !WIFEXITED(ended->status) || WEXITSTATUS(ended->status) != 0)
    throw std::runtime_error(argv[0] + " failed");
  const rusage& used = ended->usage;
  // Microseconds become fractions: 1 s and 500000 us of user time count as 1.5. The elapsed time
  // can include up to about 2 ms of polling delay.
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 + used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6};
}

int CreateOutputFile(const std::filesystem::path& path) {
  // O_TRUNC drops what an earlier run left, so the size starts at 0.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  return fd;
}
