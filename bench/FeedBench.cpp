/*
 * Starts picocom, cat and omvi_32, each on its own pseudo-terminal, feeds all three the same
 * pieces and takes each one's cost as the difference of two counter readings. Each reader is
 * started before the bench lets go of its hold on that reader's line, and the feed begins only
 * after the program's start sequence has come back. Once the feed has ended and the readers are
 * finished, their output files are compared with the bytes fed.
 */
#include "bench/FeedBench.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench/DiskWaits.h"
#include "bench/PacedFeed.h"
#include "bench/WatchedLine.h"
#include "testbed/ChildProcess.h"
#include "testbed/FileBytes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// picocom says so on its terminal once it reads the line.
void WaitUntilReady(const fs::path& terminal) {
  // Looks every 20 ms for up to 10 s; a terminal file that cannot be read yet counts as empty
  // text.
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    if (FileBytesIfAny(terminal).value_or("").find("Terminal ready") != std::string::npos) return;
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("picocom did not get ready");
}

}  // namespace

FeedResult MeasureFeed(const BenchSetup& setup, const FeedPlan& plan, pid_t displayPid,
                       const std::vector<std::pair<std::string, std::string>>& programEnv) {
  const fs::path& folder = setup.folder;
  fs::create_directories(folder / "runtime");
  // The XDG specification wants a runtime directory open to its owner alone, so the mode is set
  // outright instead of being left to the umask.
  fs::permissions(folder / "runtime", fs::perms::owner_all);
  WatchedLine programLine, picocomLine, catLine;

  // picocom and cat first: the program's idle countdown runs from its start.
  int keyboard[2];
  // Nothing is ever written to this pipe. Its write end stays open until the readers are done, so
  // picocom's input does not end during the feed, and O_CLOEXEC keeps stray copies out of the
  // other children.
  if (::pipe2(keyboard, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int terminal = CreateOutputFile(folder / "picocom.terminal");
  ChildProcess picocom({.argv = {"picocom", "-b", std::to_string(plan.baud), "-g", "picocom.log", picocomLine.Device()},
                        .cwd = folder,
                        .in = keyboard[0],
                        .out = terminal,
                        .err = terminal,
                        .ownGroup = true});
  ::close(keyboard[0]);
  ::close(terminal);
  WaitUntilReady(folder / "picocom.terminal");
  // Only now does picocom hold the device itself. Let go earlier, the line would have no holder,
  // and its listener would take the failed read for a hangup and stop.
  picocomLine.LetGo();

  const int catOut = CreateOutputFile(folder / "cat.out");
  // cat inherits the bench's descriptor instead of opening the device, so there is no ready
  // message to wait for before letting go.
  ChildProcess cat({.argv = {"cat"}, .cwd = folder, .in = catLine.DeviceHold(), .out = catOut, .ownGroup = true});
  ::close(catOut);
  catLine.LetGo();

  const int errors = CreateOutputFile(folder / "omvi_32.stderr");
  ChildProcess::Environment env = {{"OMVI_COM1", programLine.Device()},
                                   {"DISPLAY", setup.display},
                                   {"QT_QPA_PLATFORM", "xcb"},
                                   {"XDG_RUNTIME_DIR", (folder / "runtime").string()}};
  env.insert(env.end(), programEnv.begin(), programEnv.end());
  // At the default rate the first argument reads "COM1,115200,N,8,1,N"; OMVI_COM1 ties that COM1
  // to the pseudo-terminal.
  ChildProcess program(
      {.argv = {(setup.buildDir / "omvi_32").string(), "COM1," + std::to_string(plan.baud) + ",N,8,1,N", "capture.txt"},
       .env = env,
       .cwd = folder,
       .err = errors,
       .ownGroup = true});
  ::close(errors);
  // FormCreate sends the start sequence only once the port is open, so after this the program
  // holds the line and can take the feed. On failure the children are ended before the exception
  // leaves.
  if (!programLine.WaitFor("\x1b\x02\r", 20s)) {
    program.End();
    picocom.End();
    cat.End();
    throw std::runtime_error("omvi_32 sent no start sequence:\n" + FileBytes(folder / "omvi_32.stderr"));
  }
  programLine.LetGo();

  FeedResult result;
  result.programPid = program.Pid();
  {
    // The feed lives only in this block. It has to stop before the wait below, because the program
    // ends its run on silence.
    PacedFeed feed({&programLine, &picocomLine, &catLine}, plan.period, plan.piece);
    // Keeps the cost of starting up out of the first readings.
    std::this_thread::sleep_for(plan.warmUp);
    const auto t0 = std::chrono::steady_clock::now();
    // Arrivals are a difference: 100 ticks here and 1100 at the end make 1000.
    const long ticks0 = feed.Ticks();
    std::optional<DiskWaits> diskWaits;
    if (plan.diskWaits) diskWaits.emplace(program.Pid(), plan.window, folder / "diskwaits.csv");
    const ProcessCost program0 = ReadProcessCost(program.Pid()), picocom0 = ReadProcessCost(picocom.Pid()),
                      cat0 = ReadProcessCost(cat.Pid()), display0 = ReadProcessCost(displayPid);
    std::this_thread::sleep_for(plan.window);
    result.program.threads = CostBetween(program0, ReadProcessCost(program.Pid()));
    result.picocom.threads = CostBetween(picocom0, ReadProcessCost(picocom.Pid()));
    result.cat.threads = CostBetween(cat0, ReadProcessCost(cat.Pid()));
    result.display = Total(CostBetween(display0, ReadProcessCost(displayPid)));
    result.arrivals = feed.Ticks() - ticks0;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Counts waits for perf's stretch to be over, so it comes after the readings and the elapsed
    // time are taken.
    if (diskWaits) result.programDiskWaits = diskWaits->Counts();
  }

  // Silence ends the program's run; the others have everything by then.
  const auto ended = program.WaitFor(120s);
  if (!ended) program.End();
  picocom.End();
  cat.End();
  ::close(keyboard[1]);
  // A program that had to be ended is incomplete whatever its file holds, and a missing file never
  // equals the fed bytes, not even when none were fed. Fed is read here without a lock because the
  // feeding thread is gone.
  result.program.complete = ended && FileBytesIfAny(folder / "capture.txt") == programLine.Fed();
  result.picocom.complete = FileBytesIfAny(folder / "picocom.log") == picocomLine.Fed();
  result.cat.complete = FileBytesIfAny(folder / "cat.out") == catLine.Fed();
  result.programErrors = FileBytes(folder / "omvi_32.stderr");
  return result;
}
