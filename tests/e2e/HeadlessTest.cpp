// Runs with no display and no platform chosen, as under cron, a service
// manager or ssh: no box waits for a person, every message reaches standard
// error, and the run ends as it would on a screen.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "testbed/PseudoTerminal.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

Program::Options headless(Env env = {}) {
  return {.env = std::move(env), .boxTimeoutMs = std::nullopt, .offscreen = false};
}

TEST(Headless, CaptureRunsToItsEnd) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const std::string sent = "0001  23.456 V\r\n0002  23.461 V\r\n";
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, sent), "--interval", "100"});

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, headless({{"OMVI_COM1", device.device()}}));

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), "");
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n" + sent);
}

// Stop there is a signal: systemctl stop sends SIGTERM, a closed ssh session SIGHUP.
TEST(Headless, SignalEndsTheRunLikeStop) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");
  DevSim device(sandbox, {"--count", "100", "--interval", "200"});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, headless({{"OMVI_COM1", device.device()}}));
  ASSERT_TRUE(waitUntil([&] { return device.received() == startSequence; }, 20s));
  std::this_thread::sleep_for(700ms);

  program.signal(SIGTERM);

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  EXPECT_EQ(program.stderrText(), "");
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  const std::string text = FileBytes(sandbox / "cap.txt");
  EXPECT_TRUE(text.starts_with("old\r\n0001  ")) << text;
  EXPECT_TRUE(text.ends_with(" V\r\n")) << text;
}

struct Message {
  const char* name;
  std::vector<std::string> args;
  std::string stderrText;
  int exitCode = 2;
};

void PrintTo(const Message& message, std::ostream* out) { *out << message.name; }

class HeadlessStartupMessage : public testing::TestWithParam<Message> {};

// The box closes as soon as it opens, so the program ends without anyone.
TEST_P(HeadlessStartupMessage, ReachesStandardErrorAndEndsTheProgram) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");

  Program program(sandbox, GetParam().args, headless());

  EXPECT_EQ(program.waitForExit(), (ExitStatus{true, GetParam().exitCode}));
  EXPECT_EQ(program.stderrText(), GetParam().stderrText);
  EXPECT_EQ(folderEntries(sandbox.work()), std::vector<std::string>{"cap.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    , HeadlessStartupMessage,
    testing::Values(Message{"RejectedField", {"COM1,14400,N,8,1,N", "cap.txt"}, "baudrate 14400 not supported\n"},
                    Message{"Usage",
                            {"COM1,9600,N,8,1,N"},
                            "please start like this: omvi_32.exe <COMx,baud,parity,databits,stopbits,"
                            "handshake> <file name>\r\n\r\nbaud: 110 - 115200,\r\nparity: n=None, o=Odd, "
                            "e=Even,\r\ndatabits: 7 - 8,\r\nstopbits: 1 - 2,\r\nhandshake: n=none, "
                            "h=hardware, s=Xon/Xoff,\n"},
                    Message{
                        "PortNotANumber",
                        {"COMX,9600,N,8,1,N", "cap.txt"},
                        "'X' ist kein gültiger Integerwert.\nthe settings begin with COMn; on Linux point COMn at a "
                        "device with OMVI_COMn=/dev/ttyUSB0\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Headless, PortWithoutDeviceIsReportedAndTheRunStillEndsAndWrites) {
  Sandbox sandbox;
  PutFileBytes(sandbox / "cap.txt", "old\n");

  Program program(sandbox, {"COM7,9600,N,8,1,N", "cap.txt"},
                  headless({{"OMVI_COM7", (sandbox.root() / "no-such-device").string()}}));

  EXPECT_EQ(program.waitForExit(), (ExitStatus{true, 3}));
  EXPECT_EQ(firstLine(program.stderrText()), "Invalid port number (COM7)");
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n");
  EXPECT_EQ(FileBytes(sandbox / "cap.BAK"), "old\n");
}

// The instrument on a pseudo-terminal of the test's own, which says nothing,
// or sends a line and is unplugged for good; what arrived is kept.
TEST(Headless, TheExitStatusTellsWhatCronCannotSee) {
  const struct {
    const char* what;
    bool unplugged;
    int exitCode;
    const char* told;
    std::string text;
  } cases[] = {
      {"nothing arrived", false, 5, "Nothing arrived on COM1", "old\r\n"},
      {"the device went away", true, 4, "went away during the run; what arrived before is kept", "old\r\nbefore\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    PutFileBytes(sandbox / "cap.txt", "old\r\n");
    const std::string link = (sandbox.root() / "adapter").string();
    auto line = std::make_unique<PseudoTerminal>();
    line->LinkAs(link);
    Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"}, headless({{"OMVI_COM1", link}}));
    std::string got;
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         got.find(startSequence) == std::string::npos && std::chrono::steady_clock::now() < end;)
      got += line->Read(1, 100ms);
    ASSERT_EQ(got, startSequence) << program.stderrText();
    if (c.unplugged) {
      line->Write("before\r\n");
      ASSERT_TRUE(line->WaitUntilTaken(10s));
      line.reset();
    }

    EXPECT_EQ(program.waitForExit(), (ExitStatus{true, c.exitCode})) << program.stderrText();
    EXPECT_NE(program.stderrText().find(c.told), std::string::npos) << program.stderrText();
    EXPECT_EQ(FileBytes(sandbox / "cap.txt"), c.text);
  }
}

struct KeptText {
  const char* name;
  Env env;
  std::string keptIn;  // the end of the name standard error gives
};

void PrintTo(const KeptText& kept, std::ostream* out) { *out << kept.name; }

class HeadlessFailedWrite : public testing::TestWithParam<KeptText> {};

// Nobody will press Stop to try again: the text is made sure on disk, standard
// error says where, and the run ends with exit code 1 for cron or the service
// manager to see.
TEST_P(HeadlessFailedWrite, KeepsTheTextAndEndsWithExitCode1) {
  Sandbox sandbox;
  const std::string sent = "0001  23.456 V\r\n0002  23.461 V\r\n";
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, sent), "--interval", "100"});
  Env env = GetParam().env;
  env.emplace_back("OMVI_COM1", device.device());

  Program program(sandbox, {"COM1,9600,N,8,1,N", "missing/cap.txt"}, headless(env));

  EXPECT_EQ(program.waitForExit(), (ExitStatus{true, 1}));
  device.waitForEnd();
  // The first line, at start, says where the text will be kept meanwhile.
  std::string said = program.stderrText();
  const std::string atStart = "The folder of missing/cap.txt takes no new file;";
  ASSERT_TRUE(said.starts_with(atStart)) << said;
  said.erase(0, said.find('\n') + 1);
  const std::string failure = "Datei missing/cap.txt kann nicht erstellt werden.\ncannot create " +
                              (sandbox / "missing/cap.txt").string() +
                              ": No such file or directory; its folder does not exist\n";
  const std::string where = "The capture text is kept in ";
  ASSERT_TRUE(said.starts_with(failure + where) && said.ends_with(GetParam().keptIn + "\n")) << said;
  const fs::path kept = said.substr(failure.size() + where.size(), said.size() - failure.size() - where.size() - 1);
  EXPECT_EQ(kept.parent_path(), sandbox.root() / "state" / "omvi_32");
  EXPECT_EQ(FileBytes(kept), sent);
  EXPECT_EQ(device.received(), startSequence + stopSequence);
}

// The capture file's folder is missing, so the recovery file is in the state folder too.
INSTANTIATE_TEST_SUITE_P(
    , HeadlessFailedWrite,
    testing::Values(KeptText{"InTheRecoveryFile", {}, "cap.txt.recovery"},
                    KeptText{"InACopyWithoutRecoveryFile", {{"OMVI_NO_RECOVERY_FILE", "1"}}, "/cap.txt.unwritten"}),
    [](const auto& info) { return info.param.name; });

// The capture file's folder is removed, or renamed, while the run captures:
// the recovery file moves to the state folder at once with all it holds, and
// the name standard error gives at the end holds the whole text.
class HeadlessFolderGone : public testing::TestWithParam<bool> {};

TEST_P(HeadlessFolderGone, TheTextMovesToTheStateFolderAtOnce) {
  const bool renamed = GetParam();
  Sandbox sandbox;
  fs::create_directory(sandbox / "sub");
  PutFileBytes(sandbox / "sub/cap.txt", "old\n");
  const fs::path sent = sandbox.newLogPath("sent");
  DevSim device(sandbox, {"--count", "30", "--interval", "50", "--sent", sent.string()});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "sub/cap.txt"}, headless({{"OMVI_COM1", device.device()}}));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(sent) && fs::file_size(sent) > 100; }, 10s));
  ASSERT_TRUE(fs::exists(sandbox / "sub/cap.txt.recovery"));
  if (renamed) fs::rename(sandbox / "sub", sandbox / "moved");
  else fs::remove_all(sandbox / "sub");
  const std::string lost = (sandbox.work() / "sub/cap.txt.recovery").string();
  const std::string moved = "The recovery file " + lost + " is no longer there (its folder was removed or renamed); ";
  ASSERT_TRUE(program.waitForStderr(moved, 5s)) << program.stderrText();

  EXPECT_EQ(program.waitForExit(), (ExitStatus{true, 1}));
  device.waitForEnd();
  const std::string said = program.stderrText();
  const std::string where = "The capture text is kept in ";
  const auto last = said.rfind(where);
  ASSERT_NE(last, std::string::npos) << said;
  const fs::path kept = said.substr(last + where.size(), said.size() - last - where.size() - 1);
  EXPECT_EQ(kept.parent_path(), sandbox.root() / "state" / "omvi_32") << said;
  EXPECT_TRUE(said.starts_with(moved + "the text is kept in " + kept.string() + " from now on\n")) << said;
  EXPECT_EQ(FileBytes(kept), "old\r\n" + FileBytes(sent));
}

INSTANTIATE_TEST_SUITE_P(, HeadlessFolderGone, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Renamed" : "Removed"; });

// A Unix socket that takes connections and never answers, as a hung
// compositor does.
class SilentSocket {
 public:
  explicit SilentSocket(const fs::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0)
      ADD_FAILURE() << "cannot listen on " << path;
  }
  ~SilentSocket() { close(fd_); }

 private:
  int fd_;
};

struct StaleDisplay {
  const char* name;
  bool x;
  const char* wayland;  // under the sandbox's root; empty: unset
  bool waylandListens;
  std::string told;  // what the notice names, {} standing for the Wayland path
};

void PrintTo(const StaleDisplay& stale, std::ostream* out) { *out << stale.name; }

class HeadlessStaleDisplay : public testing::TestWithParam<StaleDisplay> {};

// A display variable left over from an earlier ssh session, or a compositor
// that has gone: one line says which, and the run goes on headless.
TEST_P(HeadlessStaleDisplay, IsToldInOneLine) {
  const std::string display = ":987";
  if (fs::exists("/tmp/.X11-unix/X987")) GTEST_SKIP() << "display " << display << " exists here";
  Sandbox sandbox;
  const StaleDisplay& stale = GetParam();
  Env env;
  if (stale.x) env.emplace_back("DISPLAY", display);
  const std::string wayland = (sandbox.root() / stale.wayland).string();
  if (*stale.wayland) env.emplace_back("WAYLAND_DISPLAY", wayland);
  std::optional<SilentSocket> listening;
  if (stale.waylandListens) listening.emplace(wayland);

  Program program(sandbox, {"COM1,14400,N,8,1,N", "cap.txt"}, headless(env));

  EXPECT_EQ(program.waitForExit(), (ExitStatus{true, 2}));
  std::string told = stale.told;
  if (const auto at = told.find("{}"); at != std::string::npos) told.replace(at, 2, wayland);
  EXPECT_EQ(program.stderrText(), "omvi_32: cannot open the display (" + told +
                                      "), running headless\n"
                                      "baudrate 14400 not supported\n");
}

INSTANTIATE_TEST_SUITE_P(
    , HeadlessStaleDisplay,
    testing::Values(StaleDisplay{"X", true, "", false, "DISPLAY=:987"},
                    StaleDisplay{"WaylandWithoutCompositor", false, "wayland-9", false, "WAYLAND_DISPLAY={}"},
                    StaleDisplay{"WaylandCompositorThatNeverAnswers", false, "wayland-9", true, "WAYLAND_DISPLAY={}"},
                    StaleDisplay{"Both", true, "wayland-9", false, "DISPLAY=:987, WAYLAND_DISPLAY={}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
