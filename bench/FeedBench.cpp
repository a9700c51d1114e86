#include "bench/FeedBench.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench/Child.h"
#include "bench/PacedFeed.h"
#include "bench/PtyLine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// picocom says so on its terminal once it reads the line.
void WaitUntilReady(const fs::path& terminal) {
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    if (ReadFile(terminal).find("Terminal ready") != std::string::npos) return;
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("picocom did not get ready");
}

}  // namespace

FeedResult MeasureFeed(const BenchSetup& setup, const FeedPlan& plan, pid_t displayPid) {
  const fs::path& folder = setup.folder;
  fs::create_directories(folder / "runtime");
  fs::permissions(folder / "runtime", fs::perms::owner_all);
  PtyLine programLine, picocomLine, catLine;

  // picocom and cat first: the program's idle countdown runs from its start.
  int keyboard[2];
  if (::pipe2(keyboard, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int terminal = CreateOutputFile(folder / "picocom.terminal");
  const pid_t picocom =
      StartChild({"picocom", "-b", std::to_string(plan.baud), "-g", "picocom.log", picocomLine.Device()}, {}, folder,
                 {.in = keyboard[0], .out = terminal, .err = terminal});
  ::close(keyboard[0]);
  ::close(terminal);
  WaitUntilReady(folder / "picocom.terminal");
  picocomLine.LetGo();

  const int catOut = CreateOutputFile(folder / "cat.out");
  const pid_t cat = StartChild({"cat"}, {}, folder, {.in = catLine.DeviceHold(), .out = catOut});
  ::close(catOut);
  catLine.LetGo();

  const int errors = CreateOutputFile(folder / "omvi_32.stderr");
  const pid_t program = StartChild(
      {(setup.buildDir / "omvi_32").string(), "COM1," + std::to_string(plan.baud) + ",N,8,1,N", "capture.txt"},
      {"OMVI_COM1=" + programLine.Device(), "DISPLAY=" + setup.display, "QT_QPA_PLATFORM=xcb",
       "XDG_RUNTIME_DIR=" + (folder / "runtime").string()},
      folder, {.err = errors});
  ::close(errors);
  if (!programLine.WaitFor("\x1b\x02\r", 20s)) {
    EndChild(program);
    EndChild(picocom);
    EndChild(cat);
    throw std::runtime_error("omvi_32 sent no start sequence:\n" + ReadFile(folder / "omvi_32.stderr"));
  }
  programLine.LetGo();

  FeedResult result;
  {
    PacedFeed feed({&programLine, &picocomLine, &catLine}, plan.period, plan.piece);
    std::this_thread::sleep_for(plan.warmUp);
    const auto t0 = std::chrono::steady_clock::now();
    const long ticks0 = feed.Ticks();
    const ProcessCost program0 = ReadProcessCost(program), picocom0 = ReadProcessCost(picocom),
                      cat0 = ReadProcessCost(cat), display0 = ReadProcessCost(displayPid);
    std::this_thread::sleep_for(plan.window);
    result.program.threads = CostBetween(program0, ReadProcessCost(program));
    result.picocom.threads = CostBetween(picocom0, ReadProcessCost(picocom));
    result.cat.threads = CostBetween(cat0, ReadProcessCost(cat));
    result.display = Total(CostBetween(display0, ReadProcessCost(displayPid)));
    result.arrivals = feed.Ticks() - ticks0;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  // Silence ends the program's run; the others have everything by then.
  const auto ended = WaitChild(program, 120s);
  if (!ended) EndChild(program);
  EndChild(picocom);
  EndChild(cat);
  ::close(keyboard[1]);
  result.program.complete = ended && ReadFile(folder / "capture.txt") == programLine.Fed();
  result.picocom.complete = ReadFile(folder / "picocom.log") == picocomLine.Fed();
  result.cat.complete = ReadFile(folder / "cat.out") == catLine.Fed();
  result.programErrors = ReadFile(folder / "omvi_32.stderr");
  return result;
}
