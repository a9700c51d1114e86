// Closing the program's window while lines arrive ends the capture first: the
// stop sequence goes out and what had arrived is saved. Windows only: there
// another program can ask the window to close, as its close box does.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace e2e {
namespace {

TEST(WindowClose, SavesWhatArrivedBeforeTheProgramEnds) {
  if (!programRunsUnderWine()) GTEST_SKIP() << "closes the Windows program's window";
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old text\n");
  const std::string sentFile = sandbox.newLogPath("devsim.sent").string();
  DevSim device(sandbox, {"--count", "100000", "--interval", "100", "--sent", sentFile});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", device.device()}}});
  const auto lines = [&] {
    const std::string sent = FileBytes(sentFile);
    return std::count(sent.begin(), sent.end(), '\n');
  };
  ASSERT_TRUE(waitUntil([&] { return lines() >= 3; }, 20s));
  const std::string sentBeforeClose = FileBytes(sentFile);

  std::vector<std::string> close = windowsTool("close_window.exe");
  close.push_back("OMVI-Data over RS232");
  ChildProcess closer({.argv = close,
                       .cwd = sandbox.work(),
                       .outFile = sandbox.newLogPath("close.stdout"),
                       .errFile = sandbox.newLogPath("close.stderr")});
  EXPECT_EQ(closer.WaitFor(60s), exitedWithZero) << "close_window found the window";

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  // Lines can cross the close: the file holds the old text, then the start
  // of what was sent, at least everything sent before the close.
  const std::string captured = FileBytes(sandbox / "cap.txt");
  const std::string sent = FileBytes(sentFile);
  ASSERT_TRUE(captured.starts_with("old text\r\n")) << captured.substr(0, 40);
  const std::string arrived = captured.substr(10);
  EXPECT_GE(arrived.size(), sentBeforeClose.size());
  EXPECT_EQ(arrived, sent.substr(0, arrived.size()));
}

}  // namespace
}  // namespace e2e
