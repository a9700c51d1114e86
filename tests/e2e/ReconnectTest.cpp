// A device that goes away during a capture and comes back under its name, as
// a USB adapter does on a loose cable: the test plays it with one
// pseudo-terminal after another behind the same link.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "testbed/PseudoTerminal.h"
#include "tests/e2e/Harness.h"

namespace e2e {
namespace {

// What the program sends until `sequence` is there, or what came by the limit.
std::string ReadUntil(PseudoTerminal& line, const std::string& sequence, std::chrono::milliseconds limit) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (got.find(sequence) == std::string::npos && std::chrono::steady_clock::now() < end) got += line.Read(1, 100ms);
  return got;
}

TEST(Reconnect, ADeviceBackUnderItsNameIsOpenedAgainAndTheCaptureGoesOn) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\r\n");
  const std::string link = (sandbox.root() / "adapter").string();
  auto first = std::make_unique<PseudoTerminal>();
  first->LinkAs(link);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, {.env = {{"OMVI_COM1", link}}});
  ASSERT_EQ(ReadUntil(*first, startSequence, 20s), startSequence) << program.stderrText();
  first->Write("before\r\n");
  ASSERT_TRUE(first->WaitUntilTaken(10s));
  first.reset();  // unplugged: the line hangs up and the name goes
  ASSERT_TRUE(program.waitForStderr("went away after 8 bytes", 10s)) << program.stderrText();
  // Longer than a try to open it again takes, shorter than the wait.
  std::this_thread::sleep_for(1s);

  PseudoTerminal second;
  second.LinkAs(link);
  EXPECT_EQ(ReadUntil(second, startSequence, 10s), startSequence) << program.stderrText();
  second.Write("after\r\n");
  EXPECT_EQ(ReadUntil(second, stopSequence, 20s), stopSequence);

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\nbefore\r\nafter\r\n");
  const std::string told = program.stderrText();
  EXPECT_TRUE(told.starts_with("The device of COM1 (" + link +
                               ") went away after 8 bytes; waiting 3.0 s for it to come back\n"
                               "The device of COM1 (" +
                               link + ") is back after "))
      << told;
  EXPECT_TRUE(told.ends_with(" s during the run: 8 bytes arrived before, 7 after\n")) << told;
}

// OMVI_RECONNECT_SECONDS sets the wait; a device that stays away past it
// ends the run with what arrived.
TEST(Reconnect, TheWaitIsWhatTheEnvironmentSays) {
  Sandbox sandbox;
  const std::string link = (sandbox.root() / "adapter").string();
  auto line = std::make_unique<PseudoTerminal>();
  line->LinkAs(link);
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", link}, {"OMVI_RECONNECT_SECONDS", "1"}}});
  ASSERT_EQ(ReadUntil(*line, startSequence, 20s), startSequence) << program.stderrText();
  line->Write("only\r\n");
  ASSERT_TRUE(line->WaitUntilTaken(10s));
  line.reset();

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "only\r\n");
  EXPECT_EQ(program.stderrText(), "The device of COM1 (" + link +
                                      ") went away after 6 bytes; waiting 1.0 s for it to come back\n"
                                      "The device of COM1 (" +
                                      link + ") went away during the run; what arrived before is kept\n");
}

}  // namespace
}  // namespace e2e
