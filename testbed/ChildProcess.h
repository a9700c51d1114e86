// A program started as a child process, with standard files, environment and
// folder of its own, and waited for with what it used. Killed, should it
// still run, when the object goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = -1;        // exit code, or the signal's number
  bool operator==(const ExitStatus&) const = default;
};

void PrintTo(const ExitStatus& status, std::ostream* out);

class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  struct Launch {
    std::vector<std::string> argv{};   // argv[0]: a path, or a name looked up in PATH
    Environment env{};                 // on top of ours, each replacing ours of that name
    std::vector<std::string> unset{};  // names taken out of ours
    std::filesystem::path cwd{};       // empty: ours
    // Descriptors of ours the child gets as its standard files (-1:
    // /dev/null) and as descriptor 3 (-1: none). They stay ours to close.
    int in = -1;
    int out = -1;
    int err = -1;
    int extra = -1;
    // Files made (or emptied) for its standard output and error, in place of
    // `out` and `err`.
    std::filesystem::path outFile{};
    std::filesystem::path errFile{};
    bool outToPipe = false;     // standard output to a pipe, read with ReadLine
    bool outClosed = false;     // standard output closed from the start
    bool errClosed = false;     // standard error closed from the start
    bool unprivileged = false;  // run as nobody when we are root
    bool ownGroup = false;      // a process group of its own, for programs that signal theirs
    // Signals blocked from the child's first instant, as a parent can leave
    // them: one sent before the program unblocks it waits for it.
    std::vector<int> blocked{};
  };

  // What the child used, known once it has ended.
  struct Usage {
    double cpuSeconds = 0;  // user and system time
    double peakMiB = 0;     // the most resident memory at a time
  };

  // Throws std::runtime_error when it cannot start the child.
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int Pid() const { return pid_; }
  // Nothing when it is still running after `limit`.
  std::optional<ExitStatus> WaitFor(std::chrono::milliseconds limit);
  bool Running();
  void Signal(int number);
  // Ends it at once and waits for it.
  void Kill();
  // Asks it to end (SIGTERM), and ends it at once should it not within 5 s.
  ExitStatus End();
  const Usage& Used() const { return usage_; }
  // The next line of its standard output, without its LF; nothing when none
  // comes within `limit` or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);

 private:
  int pid_ = -1;
  int outPipe_ = -1;
  std::optional<ExitStatus> status_;
  Usage usage_;
  std::string unread_;
};

// Creates (or empties) a file for a child's output: a descriptor, close-on-exec.
// Throws std::runtime_error when it cannot.
int CreateOutputFile(const std::filesystem::path& path);
