/*
 * Starts the program under test and a simulated instrument as child processes inside a scratch
 * folder, and gives the tests what both left behind. A DevSim comes first, since it yields the
 * device path that a test passes to Program in an OMVI_COMn variable. Program turns its options
 * into a command line, an environment and output descriptors, then launches the child. Output and
 * records go to numbered files in the sandbox's root, which the accessors read back on demand. One
 * environment variable, OMVI_E2E_WINDOWS_BUILD, switches between the native program and the
 * Windows build under wine.
 */
#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Reads errno while building the message, so it has to be called straight after the call that
// failed.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// An unset variable and an empty one look the same to callers: both give an empty string.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Under wine the program's standard error is in its code page and its last
// line ends with CR LF; the tests compare UTF-8 and LF. The messages use only
// Latin-1 letters beyond ASCII.
std::string asOnLinux(std::string bytes) {
  // Only the CR goes: "a\r\n" has size 3, so index 1 is erased and "a\n" stays. CR LF pairs
  // further up are kept.
  if (bytes.ends_with("\r\n")) bytes.erase(bytes.size() - 2, 1);
  std::string text;
  // The bytes are taken as unsigned, since a signed char from 0x80 up would be negative and pass
  // the ASCII test below.
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      // A Latin-1 letter becomes two UTF-8 bytes, the upper two bits in the first and the lower
      // six in the second: 0xfc (ü) gives 0xc3 0xbc.
      text += static_cast<char>(0xc0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

// Wine reads the port table once, so each COM port leads to a fixed link,
// pointed here at the device the test gives that port.
void linkWinePorts(const Env& env) {
  if (!programRunsUnderWine()) return;
  const fs::path ports = fs::path(variable("OMVI_E2E_WINDOWS_BUILD")) / "wine" / "ports";
  for (const auto& [name, device] : env) {
    if (!name.starts_with("OMVI_COM")) continue;
    // "OMVI_COM" has 8 characters, so OMVI_COM10 leads to the link com10.
    const fs::path link = ports / ("com" + name.substr(8));
    std::error_code ignored;
    // create_symlink fails on an existing name, so a link from an earlier run has to go first. An
    // error in removing is passed over here; if the name is still taken, the next call throws.
    fs::remove(link, ignored);
    fs::create_symlink(device, link);
  }
}

}  // namespace

bool programRunsUnderWine() { return !variable("OMVI_E2E_WINDOWS_BUILD").empty(); }

std::string programPath() {
  return programRunsUnderWine() ? variable("OMVI_E2E_WINDOWS_BUILD") + "/omvi_32.exe" : OMVI_BINARY_DIR "/omvi_32";
}
std::string devsimPath() { return OMVI_BINARY_DIR "/omvi_devsim"; }

// Gives the start of a command line, the wine runner and then the tool's path. It only makes sense
// when programRunsUnderWine() holds, as both paths are built from that variable.
std::vector<std::string> windowsTool(const std::string& name) {
  const std::string build = variable("OMVI_E2E_WINDOWS_BUILD");
  return {build + "/wine/wine-run", build + "/" + name};
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// The condition is tested before the clock, so it runs at least once even with a limit of zero,
// and once more after the last sleep. The wait can therefore overrun the limit by about one 20 ms
// step plus the condition's own time.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator has no defined order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// --- Sandbox ---

Sandbox::Sandbox() : root_(ScratchFolder::Current::Stay), work_(root_ / "work") { fs::create_directory(work_); }

// One counter serves all stems, so two logs of the same stem never collide. The path lies beside
// the work folder, not in it, so that listing work() doesn't show the harness's files. Nothing is
// created here.
fs::path Sandbox::newLogPath(const std::string& stem) { return root_ / (stem + "-" + std::to_string(++logs_)); }

// Another user needs rights on the root as well, as work can only be reached through it.
void Sandbox::openToEveryone() {
  fs::permissions(root_.Path(), fs::perms::all);
  fs::permissions(work_, fs::perms::all);
}

// --- Program ---

namespace {

// The user's state folder and the lock folder are the sandbox's own, so that
// no run leaves anything outside it, unless the test gives one.
Env programEnvironment(const Sandbox& sandbox, const Program::Options& options) {
  linkWinePorts(options.env);
  Env env;
  if (std::none_of(options.env.begin(), options.env.end(),
                   [](const auto& variable) { return variable.first == "XDG_STATE_HOME"; }))
    env.emplace_back("XDG_STATE_HOME", (sandbox.root() / "state").string());
  if (std::none_of(options.env.begin(), options.env.end(),
                   [](const auto& variable) { return variable.first == "OMVI_LOCK_DIR"; })) {
    fs::create_directories(sandbox.root() / "locks");
    env.emplace_back("OMVI_LOCK_DIR", (sandbox.root() / "locks").string());
  }
  if (options.offscreen) env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  if (options.boxTimeoutMs) env.emplace_back("OMVI_BOX_TIMEOUT_MS", std::to_string(*options.boxTimeoutMs));
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

// Nothing in the harness's own environment steers a child: its OMVI_
// variables go, and `also`.
std::vector<std::string> unsetForChild(std::vector<std::string> also) {
  // Entries have the form NAME=value and end with a null pointer; from "OMVI_COM1=/dev/x" only
  // "OMVI_COM1" is kept.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("OMVI_")) also.emplace_back(text.substr(0, text.find('=')));
  }
  return also;
}

// Builds the command from back to front, each step inserting before the last: setpriv with its
// options, then the wine runner, then the program and its arguments. Groups 4 and 20 become
// "--groups=4,20"; the "--" ends setpriv's options, so that one like --help reaches the program.
std::vector<std::string> withProgram(std::vector<std::string> args, const std::optional<User>& user) {
  args.insert(args.begin(), programPath());
  if (programRunsUnderWine()) args.insert(args.begin(), variable("OMVI_E2E_WINDOWS_BUILD") + "/wine/wine-run");
  if (user) {
    std::string groups;
    for (const unsigned group : user->groups) {
      if (!groups.empty()) groups += ',';
      groups += std::to_string(group);
    }
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=" + std::to_string(user->uid), "--regid=" + std::to_string(user->gid),
                 groups.empty() ? "--clear-groups" : "--groups=" + groups, "--"});
  }
  return args;
}

// Filled to the last byte while it does not block, then left blocking, as a
// pipe is that a reader has stopped reading.
void fillPipe(int end) {
  const int flags = fcntl(end, F_GETFL);
  fcntl(end, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  // On Linux a non-blocking write of 4096 bytes to a pipe goes in whole or not at all, so this
  // loop may stop with some room left. The single bytes below use that up.
  while (write(end, block.data(), block.size()) > 0) {
  }
  while (write(end, block.data(), 1) > 0) {
  }
  // The flag belongs to the open pipe end, which the child shares; left non-blocking, the child's
  // writes would fail at once instead of hanging.
  fcntl(end, F_SETFL, flags);
}

// The descriptor the child gets as its standard output, where it is not a
// file of the harness's; -1 otherwise. `unread` takes a pipe's reading end.
int standardOutputEnd(StandardOutput to, int& unread) {
  if (to == StandardOutput::DiskFull) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) fail("/dev/full");
    return full;
  }
  if (to != StandardOutput::FullPipe) return -1;
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
  fillPipe(ends[1]);
  // The reading end must stay open as long as the child runs. With no reader left, a write would
  // fail with a broken pipe rather than block.
  unread = ends[0];
  return ends[1];
}

}  // namespace

Program::Program(Sandbox& sandbox, std::vector<std::string> args, Options options)
    : stdoutFile_(sandbox.newLogPath("omvi_32.stdout")), stderrFile_(sandbox.newLogPath("omvi_32.stderr")) {
  // A pipe whose reading end is closed before the program starts: nobody
  // reads its standard error from the start.
  int brokenPipe[2] = {-1, -1};
  if (options.stderrTo == StandardError::BrokenPipe && pipe2(brokenPipe, O_CLOEXEC) != 0) fail("pipe");
  const int out = standardOutputEnd(options.stdoutTo, unreadPipe_);
  // Standard output goes either to the descriptor or to the file, so outFile is empty when out is
  // set. Without offscreen, the platform and display variables are removed too, which makes the
  // run headless unless the test sets them itself.
  ChildProcess::Launch launch{
      .argv = withProgram(std::move(args), options.user),
      .env = programEnvironment(sandbox, options),
      .unset =
          unsetForChild(options.offscreen ? std::vector<std::string>{}
                                          : std::vector<std::string>{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}),
      .cwd = sandbox.work(),
      .out = out,
      .err = brokenPipe[1],
      .outFile = out >= 0 ? fs::path() : stdoutFile_,
      .errFile = stderrFile_,
      .outClosed = options.stdoutTo == StandardOutput::Closed,
      .errClosed = options.stderrTo == StandardError::Closed,
      .unprivileged = options.unprivileged,
      .blocked = options.blockedSignals};
  if (options.stderrTo == StandardError::BrokenPipe) {
    // The file is made all the same, for stderrText.
    close(CreateOutputFile(stderrFile_));
    // With the path empty, the pipe's writing end in err is what remains for standard error.
    launch.errFile.clear();
  }
  if (out >= 0) close(CreateOutputFile(stdoutFile_));
  process_.emplace(launch);
  // The child has its own copies by now. Closing the harness's leaves the broken pipe without a
  // reader; unreadPipe_ is left out on purpose and stays open until the destructor.
  for (const int end : {brokenPipe[0], brokenPipe[1], out})
    if (end >= 0) close(end);
}

Program::~Program() {
  // The process goes before the pipe's reading end, so a child blocked on the full pipe doesn't
  // see it break.
  process_.reset();
  if (unreadPipe_ >= 0) close(unreadPipe_);
}

Program::Program(Sandbox& sandbox, std::vector<std::string> args) : Program(sandbox, std::move(args), Options{}) {}

ExitStatus Program::waitForExit(std::chrono::milliseconds limit) {
  if (const auto status = process_->WaitFor(limit)) return *status;
  // This marks the test failed but doesn't end it: the caller goes on with the status of the
  // killed program.
  ADD_FAILURE() << "omvi_32 still running after " << limit.count() << " ms; its standard error:\n" << stderrText();
  process_->Kill();
  return *process_->WaitFor(10s);
}

bool Program::waitForStderr(const std::string& text, std::chrono::milliseconds limit) {
  const auto said = [&] { return stderrText().find(text) != std::string::npos; };
  // An ended program says nothing more: one last look, rather than the whole limit.
  waitUntil([&] { return said() || !process_->Running(); }, limit);
  // Looks again because the program may have written the text and ended between the two checks in
  // the condition above.
  return said();
}

std::string Program::stdoutText() const { return FileBytes(stdoutFile_); }

std::string Program::stderrText() const {
  const std::string text = FileBytes(stderrFile_);
  return programRunsUnderWine() ? asOnLinux(text) : text;
}

// --- DevSim ---

namespace {

std::vector<std::string> devsimArguments(std::vector<std::string> options, const fs::path& record,
                                         const fs::path& settings) {
  // The harness's own options go in front, the test's follow.
  options.insert(options.begin(),
                 {devsimPath(), "--record", record.string(), "--settings", settings.string(), "--timeout", "60000"});
  return options;
}

}  // namespace

DevSim::DevSim(Sandbox& sandbox, std::vector<std::string> options)
    : record_(sandbox.newLogPath("devsim.record")), settings_(sandbox.newLogPath("devsim.settings")) {
  process_.emplace(ChildProcess::Launch{.argv = devsimArguments(std::move(options), record_, settings_),
                                        .unset = unsetForChild({}),
                                        .cwd = sandbox.root(),
                                        .errFile = sandbox.newLogPath("devsim.stderr"),
                                        .outToPipe = true});
  // The simulator prints its device path as its first line. Waiting for it here means device() is
  // valid as soon as the constructor returns.
  const auto line = process_->ReadLine(10s);
  if (!line) throw std::runtime_error("omvi_devsim gave no device path");
  device_ = *line;
}

// Unlike Program::waitForExit, a simulator that overruns is reported but not killed here. An exit
// code other than zero also fails the test.
void DevSim::waitForEnd(std::chrono::milliseconds limit) {
  const auto status = process_->WaitFor(limit);
  if (!status) {
    ADD_FAILURE() << "omvi_devsim still running after " << limit.count() << " ms";
    return;
  }
  EXPECT_EQ(*status, exitedWithZero) << "omvi_devsim";
}

std::string DevSim::received() const { return FileBytes(record_); }

std::string DevSim::lineSettings() const {
  // Without a settings file the answer is empty, which a test can compare like any other value.
  if (!fs::exists(settings_)) return "";
  std::string text = FileBytes(settings_);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

// --- whole runs ---

CaptureOutcome runCapture(Sandbox& sandbox, std::vector<std::string> devsimOptions, const std::string& captureFile) {
  DevSim device(sandbox, std::move(devsimOptions));
  Program program(sandbox, {"COM1,9600,N,8,1,N", captureFile}, {.env = {{"OMVI_COM1", device.device()}}});
  CaptureOutcome outcome;
  outcome.status = program.waitForExit();
  // The record is read only after the simulator has ended, so that wire holds everything it
  // received.
  device.waitForEnd();
  outcome.stderrText = program.stderrText();
  outcome.wire = device.received();
  return outcome;
}

CaptureOutcome quietRun(Sandbox& sandbox, const std::string& captureFile, Program::Options options) {
  DevSim device(sandbox, {"--count", "0"});
  // A program running with fewer rights or as another user must still be able to open the device,
  // which the harness's user created.
  if (options.unprivileged || options.user) std::filesystem::permissions(device.device(), fs::perms::all);
  options.env.emplace_back("OMVI_COM1", device.device());
  Program program(sandbox, {"COM1,9600,N,8,1,N", captureFile}, options);
  // The signal waits until the start sequence has reached the device, so it meets a run that has
  // already opened its port. A timeout is noted as a failure, and the run is still ended and
  // collected.
  EXPECT_TRUE(waitUntil([&] { return device.received().starts_with(startSequence); }, 20s)) << program.stderrText();
  program.signal(SIGTERM);
  CaptureOutcome outcome;
  outcome.status = program.waitForExit();
  device.waitForEnd();
  outcome.stderrText = program.stderrText();
  outcome.wire = device.received();
  return outcome;
}

// Returns a path for the simulator's --file option; the content is written byte for byte, so line
// ends are the caller's choice.
std::string instrumentScript(Sandbox& sandbox, const std::string& content) {
  const fs::path path = sandbox.newLogPath("instrument-script");
  PutFileBytes(path, content);
  return path.string();
}

}  // namespace e2e
