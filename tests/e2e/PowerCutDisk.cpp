/*
 * Runs a folder on a crashfs child process and steers it with signals and its output. The
 * constructor moves the folder's content to a backing folder and mounts the process over the
 * emptied one. From then on the log is the only channel back: the waits, the cut time and the sync
 * count are all read from its lines. A cut ends the process, and mount() starts another on the
 * same backing folder.
 */
#include "tests/e2e/PowerCutDisk.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string crashfsPath() { return OMVI_BINARY_DIR "/omvi_crashfs"; }

bool mounted(const fs::path& folder) {
  std::istringstream mounts(FileBytes("/proc/self/mounts"));
  std::string device, point;
  std::string rest;
  while (mounts >> device >> point && std::getline(mounts, rest))
    if (point == folder.string()) return true;
  return false;
}

}  // namespace

std::string PowerCutDisk::unavailable() {
  if (!fs::exists(crashfsPath())) return "omvi_crashfs was not built (libfuse3-dev missing at configure time)";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing or not usable here";
  if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0) return "not root and no fusermount3 (fuse3)";
  // A container may have /dev/fuse and still refuse the mount.
  static const std::string trial = [] {
    // Tried once per process; later calls get the same answer, empty if the mount worked.
    Sandbox sandbox;
    try {
      PowerCutDisk disk(sandbox, sandbox.work(), {});
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string();
  }();
  return trial;
}

PowerCutDisk::PowerCutDisk(Sandbox& sandbox, fs::path folder, Options options)
    : sandbox_(sandbox), folder_(std::move(folder)), backing_(sandbox.newLogPath("disk")) {
  fs::create_directory(backing_);
  fs::permissions(backing_, fs::status(folder_).permissions());
  // Must happen before start(): once mounted, the disk hides whatever still lies in the folder.
  for (const auto& entry : fs::directory_iterator(folder_))
    fs::rename(entry.path(), backing_ / entry.path().filename());
  start(options);
}

PowerCutDisk::~PowerCutDisk() {
  // Empty after a cut, so only a disk still running is signalled.
  if (process_) {
    process_->Signal(SIGTERM);
    if (!process_->WaitFor(10s)) process_->Kill();
  }
  if (mounted(folder_)) umount2(folder_.c_str(), MNT_DETACH);
}

void PowerCutDisk::start(Options options) {
  std::vector<std::string> argv = {crashfsPath()};
  if (options.strict) argv.push_back("--strict");
  if (options.zeroTail) argv.push_back("--zero-tail");
  if (options.newInodes) argv.push_back("--new-inodes");
  if (options.cutAfterSync > 0) argv.insert(argv.end(), {"--cut-after-sync", std::to_string(options.cutAfterSync)});
  if (options.slowSync > 0) argv.insert(argv.end(), {"--slow-sync", std::to_string(options.slowSync)});
  argv.insert(argv.end(), {backing_.string(), folder_.string()});
  log_ = sandbox_.newLogPath("crashfs.out");
  const fs::path errors = sandbox_.newLogPath("crashfs.stderr");
  process_ = std::make_unique<ChildProcess>(
      ChildProcess::Launch{.argv = argv, .cwd = sandbox_.root(), .outFile = log_, .errFile = errors});
  if (!waitForLine("mounted", 10s))
    throw std::runtime_error("omvi_crashfs did not mount " + folder_.string() + ": " + FileBytes(errors));
}

bool PowerCutDisk::waitForLine(const std::string& line, std::chrono::milliseconds limit) const {
  const auto said = [&] {
    std::istringstream lines(FileBytes(log_));
    for (std::string seen; std::getline(lines, seen);)
      if (seen == line) return true;
    return false;
  };
  // Stops early when the process ends, so a failed mount need not use up the limit. The log is
  // then read once more, as the line may have come just before the exit.
  waitUntil([&] { return said() || !process_->Running(); }, limit);
  return said();
}

void PowerCutDisk::readCutTime() {
  std::istringstream lines(FileBytes(log_));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("cut at "))
      cutTime_ = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(std::stoll(line.substr(7))));
}

void PowerCutDisk::cut() {
  // Needs a running process: after a cut there is none until mount().
  process_->Signal(SIGUSR1);
  if (!waitForCut(10s)) throw std::runtime_error("omvi_crashfs did not cut the power");
}

bool PowerCutDisk::waitForCut(std::chrono::milliseconds limit) {
  // On false the process keeps running and the cut time is unchanged, so cut() may still follow.
  if (!waitForLine("survived", limit)) return false;
  process_->WaitFor(10s);
  process_.reset();
  readCutTime();
  return true;
}

void PowerCutDisk::mount(Options options) { start(options); }

long PowerCutDisk::syncCount() const {
  std::istringstream lines(FileBytes(log_));
  long count = 0;
  for (std::string line; std::getline(lines, line);) count += line.starts_with("sync ") ? 1 : 0;
  return count;
}

}  // namespace e2e
