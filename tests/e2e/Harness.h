#pragma once

// Runs the real program and the simulated instrument as child processes, each
// test in a folder of its own.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testbed/ChildProcess.h"
#include "testbed/FileBytes.h"
#include "testbed/ScratchFolder.h"

namespace e2e {

using namespace std::chrono_literals;
using Env = ChildProcess::Environment;

// The program runs in work/; the harness keeps its logs and records beside it.
class Sandbox {
 public:
  Sandbox();

  const std::filesystem::path& root() const { return root_.Path(); }
  const std::filesystem::path& work() const { return work_; }
  std::filesystem::path operator/(const std::string& relative) const { return work_ / relative; }
  // A name under root() not used before, for a log or a record.
  std::filesystem::path newLogPath(const std::string& stem);
  // Lets an unprivileged user into work/.
  void openToEveryone();

 private:
  ScratchFolder root_;
  std::filesystem::path work_;
  int logs_ = 0;
};

inline const ExitStatus exitedWithZero{true, 0};

// Where a child's standard error goes: a file the test reads, nowhere (closed
// at the start), or a pipe whose reading end is closed.
enum class StandardError { File, Closed, BrokenPipe };
// Where a child's standard output goes: a file the test reads, nowhere
// (closed at the start), /dev/full, or a pipe that is full and never read.
enum class StandardOutput { File, Closed, DiskFull, FullPipe };

// A user other than root, by numeric ids: no account is needed.
struct User {
  unsigned uid;
  unsigned gid;
  std::vector<unsigned> groups;  // supplementary groups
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
    StandardOutput stdoutTo = StandardOutput::File;
    std::optional<User> user = std::nullopt;  // run through setpriv as this user
    std::vector<int> blockedSignals = {};     // blocked from its start, until it unblocks them
  };

  Program(Sandbox& sandbox, std::vector<std::string> args, Options options);
  Program(Sandbox& sandbox, std::vector<std::string> args);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Fails the test, and kills the program, when it has not ended by then.
  ExitStatus waitForExit(std::chrono::milliseconds limit = 30s);
  bool waitForStderr(const std::string& text, std::chrono::milliseconds limit = 30s);
  std::string stderrText() const;
  std::string stdoutText() const;
  bool running() { return process_->Running(); }
  void kill() { process_->Kill(); }
  void signal(int number) { process_->Signal(number); }

 private:
  std::filesystem::path stdoutFile_;
  std::filesystem::path stderrFile_;
  int unreadPipe_ = -1;  // the reading end of a full pipe, kept open unread
  std::optional<ChildProcess> process_;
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
  std::optional<ChildProcess> process_;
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

// A run on the capture file against an instrument that sends nothing, ended
// by SIGTERM once the start sequence went out: it recovers and writes what an
// earlier run left. Its OMVI_COM1 is added to the options.
CaptureOutcome quietRun(Sandbox& sandbox, const std::string& captureFile, Program::Options options = {});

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

// The text up to its first line break, LF or CR LF.
std::string firstLine(const std::string& text);
// Checks the condition every 20 ms until it holds (true) or the limit passes
// (false).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// What the program sends the instrument at the start and the end of capture.
inline const std::string startSequence = "\x1b\x02\r";
inline const std::string stopSequence = "\x1b\x03\r";

}  // namespace e2e
