#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The harness's own environment without anything that would steer the
// program, then the test's own variables.
std::vector<std::string> childEnvironment(const Env& extra, const std::vector<std::string>& unset) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    const bool replaced =
        std::any_of(extra.begin(), extra.end(), [&](const auto& variable) { return variable.first == name; });
    const bool removed = std::find(unset.begin(), unset.end(), name) != unset.end();
    if (replaced || removed || name.starts_with("OMVI_")) continue;
    result.emplace_back(text);
  }
  for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Made before the child starts, so the file is there to be read at once.
int createOutput(const fs::path& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create " + file.string());
  return fd;
}

}  // namespace

void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << (status.exited ? "exit code " : "signal ") << status.code;
}

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Under wine the program's standard error is in its code page and its last
// line ends with CR LF; the tests compare UTF-8 and LF. The messages use only
// Latin-1 letters beyond ASCII.
std::string asOnLinux(std::string bytes) {
  if (bytes.ends_with("\r\n")) bytes.erase(bytes.size() - 2, 1);
  std::string text;
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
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
    const fs::path link = ports / ("com" + name.substr(8));
    std::error_code ignored;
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

std::vector<std::string> windowsTool(const std::string& name) {
  const std::string build = variable("OMVI_E2E_WINDOWS_BUILD");
  return {build + "/wine/wine-run", build + "/" + name};
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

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
  std::sort(names.begin(), names.end());
  return names;
}

// --- Sandbox ---

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "omvi_e2e.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  root_ = pattern;
  work_ = root_ / "work";
  fs::create_directory(work_);
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path Sandbox::newLogPath(const std::string& stem) { return root_ / (stem + "-" + std::to_string(++logs_)); }

void Sandbox::openToEveryone() {
  fs::permissions(root_, fs::perms::all);
  fs::permissions(work_, fs::perms::all);
}

// --- ChildProcess ---

ChildProcess::ChildProcess(const Launch& launch) {
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> env = childEnvironment(launch.env, launch.unset);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);
  const bool dropPrivileges = launch.unprivileged && geteuid() == 0;

  int pipeEnds[2] = {-1, -1};
  if (launch.stdoutFile.empty() && pipe2(pipeEnds, O_CLOEXEC) != 0) fail("pipe");
  const int stdoutFd = launch.stdoutFile.empty() ? pipeEnds[1] : createOutput(launch.stdoutFile);
  const int stderrFd = createOutput(launch.stderrFile);
  int brokenPipe[2] = {-1, -1};
  if (launch.stderrTo == StandardError::BrokenPipe && pipe2(brokenPipe, O_CLOEXEC) != 0) fail("pipe");

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    if (chdir(launch.cwd.c_str()) != 0) _exit(126);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (dup2(devNull, 0) < 0 || dup2(stdoutFd, 1) < 0 || dup2(stderrFd, 2) < 0) _exit(126);
    if (launch.stderrTo == StandardError::Closed) close(2);
    if (launch.stderrTo == StandardError::BrokenPipe && dup2(brokenPipe[1], 2) < 0) _exit(126);
    if (dropPrivileges && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(126);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  close(stdoutFd);
  close(stderrFd);
  // Nobody reads the pipe from the start.
  if (brokenPipe[0] >= 0) {
    close(brokenPipe[0]);
    close(brokenPipe[1]);
  }
  stdoutPipe_ = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
  kill();
  if (stdoutPipe_ >= 0) close(stdoutPipe_);
}

std::optional<ExitStatus> ChildProcess::waitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? ExitStatus{true, WEXITSTATUS(raw)} : ExitStatus{false, WTERMSIG(raw)};
      break;
    }
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  return status_;
}

bool ChildProcess::running() { return !waitFor(0ms); }

void ChildProcess::kill() {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  waitFor(10s);
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !status_) ::kill(pid_, number);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto end = unread_.find('\n'); end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    pollfd watch{stdoutPipe_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(stdoutPipe_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    unread_.append(buffer, static_cast<std::size_t>(got));
  }
}

// --- Program ---

namespace {

// The user's state folder is the sandbox's own, so that no run leaves anything
// outside it.
Env programEnvironment(const Sandbox& sandbox, const Program::Options& options) {
  linkWinePorts(options.env);
  Env env = {{"XDG_STATE_HOME", (sandbox.root() / "state").string()}};
  if (options.offscreen) env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  if (options.boxTimeoutMs) env.emplace_back("OMVI_BOX_TIMEOUT_MS", std::to_string(*options.boxTimeoutMs));
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

std::vector<std::string> withProgram(std::vector<std::string> args) {
  args.insert(args.begin(), programPath());
  if (programRunsUnderWine()) args.insert(args.begin(), variable("OMVI_E2E_WINDOWS_BUILD") + "/wine/wine-run");
  return args;
}

}  // namespace

Program::Program(Sandbox& sandbox, std::vector<std::string> args, Options options)
    : stderrFile_(sandbox.newLogPath("omvi_32.stderr")),
      process_({withProgram(std::move(args)), programEnvironment(sandbox, options),
                options.offscreen ? std::vector<std::string>{}
                                  : std::vector<std::string>{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"},
                sandbox.work(), sandbox.newLogPath("omvi_32.stdout"), stderrFile_, options.unprivileged,
                options.stderrTo}) {}

Program::Program(Sandbox& sandbox, std::vector<std::string> args) : Program(sandbox, std::move(args), Options{}) {}

ExitStatus Program::waitForExit(std::chrono::milliseconds limit) {
  if (const auto status = process_.waitFor(limit)) return *status;
  ADD_FAILURE() << "omvi_32 still running after " << limit.count() << " ms; its standard error:\n" << stderrText();
  process_.kill();
  return *process_.waitFor(10s);
}

bool Program::waitForStderr(const std::string& text, std::chrono::milliseconds limit) {
  const auto said = [&] { return stderrText().find(text) != std::string::npos; };
  // An ended program says nothing more: one last look, rather than the whole limit.
  waitUntil([&] { return said() || !process_.running(); }, limit);
  return said();
}

std::string Program::stderrText() const {
  const std::string text = readFile(stderrFile_);
  return programRunsUnderWine() ? asOnLinux(text) : text;
}

// --- DevSim ---

namespace {

std::vector<std::string> devsimArguments(std::vector<std::string> options, const fs::path& record,
                                         const fs::path& settings) {
  options.insert(options.begin(),
                 {devsimPath(), "--record", record.string(), "--settings", settings.string(), "--timeout", "60000"});
  return options;
}

}  // namespace

DevSim::DevSim(Sandbox& sandbox, std::vector<std::string> options)
    : record_(sandbox.newLogPath("devsim.record")),
      settings_(sandbox.newLogPath("devsim.settings")),
      process_({devsimArguments(std::move(options), record_, settings_),
                {},
                {},
                sandbox.root(),
                {},
                sandbox.newLogPath("devsim.stderr")}) {
  const auto line = process_.readLine(10s);
  if (!line) throw std::runtime_error("omvi_devsim gave no device path");
  device_ = *line;
}

void DevSim::waitForEnd(std::chrono::milliseconds limit) {
  const auto status = process_.waitFor(limit);
  if (!status) {
    ADD_FAILURE() << "omvi_devsim still running after " << limit.count() << " ms";
    return;
  }
  EXPECT_EQ(*status, exitedWithZero) << "omvi_devsim";
}

std::string DevSim::received() const { return readFile(record_); }

std::string DevSim::lineSettings() const {
  if (!fs::exists(settings_)) return "";
  std::string text = readFile(settings_);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

// --- whole runs ---

CaptureOutcome runCapture(Sandbox& sandbox, std::vector<std::string> devsimOptions, const std::string& captureFile) {
  DevSim device(sandbox, std::move(devsimOptions));
  Program program(sandbox, {"COM1,9600,N,8,1,N", captureFile}, {.env = {{"OMVI_COM1", device.device()}}});
  CaptureOutcome outcome;
  outcome.status = program.waitForExit();
  device.waitForEnd();
  outcome.stderrText = program.stderrText();
  outcome.wire = device.received();
  return outcome;
}

std::string instrumentScript(Sandbox& sandbox, const std::string& content) {
  const fs::path path = sandbox.newLogPath("instrument-script");
  writeFile(path, content);
  return path.string();
}

}  // namespace e2e
