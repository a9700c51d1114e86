// The lock file the program keeps for its device, as serial programs do:
// there while it captures, again for the device that comes back, and gone
// when the run ends, however it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "testbed/PseudoTerminal.h"
#include "tests/e2e/Harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadUntil(PseudoTerminal& line, const std::string& sequence, std::chrono::milliseconds limit) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (got.find(sequence) == std::string::npos && std::chrono::steady_clock::now() < end) got += line.Read(1, 100ms);
  return got;
}

// The process the device's lock names, by its name; empty where there is no
// lock in the usual form.
std::string LockingCommand(const fs::path& folder, const PseudoTerminal& line) {
  const std::string lock = FileBytes(folder / ("LCK.." + fs::path(line.SlavePath()).filename().string()));
  if (!std::regex_match(lock, std::regex(" *[0-9]+\n")) || lock.size() != 11) return {};
  std::string command;
  std::getline(std::ifstream("/proc/" + std::to_string(std::stoi(lock)) + "/comm"), command);
  return command;
}

TEST(PortLock, IsHeldWhileCapturingAgainAfterAReconnectAndGoneAtTheEnd) {
  Sandbox sandbox;
  const fs::path folder = sandbox.root() / "locks";
  const std::string link = (sandbox.root() / "adapter").string();
  auto first = std::make_unique<PseudoTerminal>();
  first->LinkAs(link);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", link}}});
  ASSERT_EQ(ReadUntil(*first, startSequence, 20s), startSequence) << program.stderrText();
  EXPECT_EQ(LockingCommand(folder, *first), "omvi_32");
  first.reset();
  ASSERT_TRUE(program.waitForStderr("went away", 10s)) << program.stderrText();
  std::this_thread::sleep_for(1s);

  PseudoTerminal second;
  second.LinkAs(link);
  ASSERT_EQ(ReadUntil(second, startSequence, 10s), startSequence) << program.stderrText();
  EXPECT_EQ(LockingCommand(folder, second), "omvi_32");
  EXPECT_EQ(ReadUntil(second, stopSequence, 20s), stopSequence);
  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{});
}

TEST(PortLock, IsGoneAfterATerminationSignalEndsTheRun) {
  Sandbox sandbox;
  const CaptureOutcome run = quietRun(sandbox, "cap.txt");
  EXPECT_EQ(run.wire.substr(0, startSequence.size()), startSequence);
  EXPECT_EQ(folderEntries(sandbox.root() / "locks"), std::vector<std::string>{});
}

// The lock folder lets only root remove files, as it is for a lock another
// user left: the run says so and goes on without a lock.
TEST(PortLock, StaleLockTheFolderKeepsIsToldAndTheRunGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  Sandbox sandbox;
  sandbox.openToEveryone();
  const fs::path folder = sandbox.root() / "locks";
  fs::create_directories(folder);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  DevSim device(sandbox, {"--count", "0"});
  const fs::path lock = folder / ("LCK.." + fs::canonical(device.device()).filename().string());
  PutFileBytes(lock, std::to_string(ended) + "\n");
  fs::permissions(device.device(), fs::perms::all);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}}, .unprivileged = true});
  ASSERT_TRUE(waitUntil([&] { return device.received().starts_with(startSequence); }, 20s)) << program.stderrText();
  program.signal(SIGTERM);
  program.waitForExit();
  EXPECT_EQ(firstLine(program.stderrText()),
            "The lock " + lock.string() + " of process " + std::to_string(ended) +
                " (owner root), which has ended, cannot be removed: Permission denied; " + device.device() +
                " is used without a lock");
  EXPECT_EQ(FileBytes(lock), std::to_string(ended) + "\n");
}

}  // namespace
}  // namespace e2e
