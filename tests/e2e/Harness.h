#pragma once

// Runs the real program and the simulated instrument as child processes, each
// test in a folder of its own.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// The program runs in work/; the harness keeps its logs and records beside it.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& work() const { return work_; }
  std::filesystem::path operator/(const std::string& relative) const { return work_ / relative; }
  // A name under root() not used before, for a log or a record.
  std::filesystem::path newLogPath(const std::string& stem);
  // Lets an unprivileged user into work/.
  void openToEveryone();

 private:
  std::filesystem::path root_;
  std::filesystem::path work_;
  int logs_ = 0;
};

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = -1;        // exit code, or the signal's number
  bool operator==(const ExitStatus&) const = default;
};

inline const ExitStatus exitedWithZero{true, 0};

// Where a child's standard error goes: a file the test reads, nowhere (closed
// at the start), or a pipe whose reading end is closed.
enum class StandardError { File, Closed, BrokenPipe };
void PrintTo(const ExitStatus& status, std::ostream* out);

class ChildProcess {
 public:
  struct Launch {
    std::vector<std::string> argv;
    Env env;                         // on top of the harness's environment
    std::vector<std::string> unset;  // names taken out of it
    std::filesystem::path cwd;
    std::filesystem::path stdoutFile;  // empty: a pipe, read with readLine
    std::filesystem::path stderrFile;
    bool unprivileged = false;  // run as nobody when we are root
    StandardError stderrTo = StandardError::File;
  };

  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();  // kills what is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::optional<ExitStatus> waitFor(std::chrono::milliseconds limit);
  bool running();
  void kill();
  void signal(int number);
  std::optional<std::string> readLine(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int stdoutPipe_ = -1;
  std::optional<ExitStatus> status_;
  std::string unread_;
};

// The program under test, started in the sandbox's work folder.
class Program {
 public:
  struct Options {
    Env env;                                // OMVI_COM<n> and the like
    std::optional<int> boxTimeoutMs = 200;  // nullopt: boxes wait for a person
    // false: no platform chosen and no display variable but those in env,
    // as under cron or a service manager.
    bool offscreen = true;
    bool unprivileged = false;
    StandardError stderrTo = StandardError::File;
  };

  Program(Sandbox& sandbox, std::vector<std::string> args, Options options);
  Program(Sandbox& sandbox, std::vector<std::string> args);

  // Fails the test, and kills the program, when it has not ended by then.
  ExitStatus waitForExit(std::chrono::milliseconds limit = 30s);
  bool waitForStderr(const std::string& text, std::chrono::milliseconds limit = 30s);
  std::string stderrText() const;
  bool running() { return process_.running(); }
  void kill() { process_.kill(); }
  void signal(int number) { process_.signal(number); }

 private:
  std::filesystem::path stderrFile_;
  ChildProcess process_;
};

// The simulated instrument on a pseudo-terminal.
class DevSim {
 public:
  DevSim(Sandbox& sandbox, std::vector<std::string> options = {});

  const std::string& device() const { return device_; }
  // Waits until the instrument has ended: the program let go of the line,
  // or the instrument vanished. Fails the test otherwise.
  void waitForEnd(std::chrono::milliseconds limit = 10s);
  // Everything received from the program so far.
  std::string received() const;
  // The settings the program gave the line, as the instrument found them at
  // the start sequence: "speed=9600 stop=1 flow=none raw=yes".
  std::string lineSettings() const;

 private:
  std::filesystem::path record_;
  std::filesystem::path settings_;
  ChildProcess process_;
  std::string device_;
};

struct CaptureOutcome {
  ExitStatus status;
  std::string stderrText;
  std::string wire;  // what the instrument received
};

// One whole run against the simulated instrument on COM1, which sends what
// devsimOptions say; returns once both have ended.
CaptureOutcome runCapture(Sandbox& sandbox, std::vector<std::string> devsimOptions, const std::string& captureFile);

// Stores what the instrument is to send, for its --file option.
std::string instrumentScript(Sandbox& sandbox, const std::string& content);

// The program under test: build/omvi_32, or the omvi_32.exe of the Windows
// build that OMVI_E2E_WINDOWS_BUILD names, started through its wine runner.
// Under wine, each OMVI_COM<n> a test sets becomes the link that the test
// prefix's COM<n> leads to.
std::string programPath();
std::string devsimPath();
bool programRunsUnderWine();
// A Windows helper program beside the Windows program, with its launcher.
std::vector<std::string> windowsTool(const std::string& name);

std::string readFile(const std::filesystem::path& path);
// The text up to its first line break, LF or CR LF.
std::string firstLine(const std::string& text);
void writeFile(const std::filesystem::path& path, const std::string& content);
// Checks the condition every 20 ms until it holds (true) or the limit passes
// (false).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// What the program sends the instrument at the start and the end of capture.
inline const std::string startSequence = "\x1b\x02\r";
inline const std::string stopSequence = "\x1b\x03\r";

}  // namespace e2e
