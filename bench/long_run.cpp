// A long run at a serial line's own speed: the program under a private Xvfb
// takes a 115200-baud line of 37-byte lines through a pseudo-terminal for
// MINUTES (10 by default), and each minute this prints its CPU share, the
// display server's, its resident memory and the size of the text so far, so
// that a slow climb shows. bench/plot-long draws the figures.
//
//   omvi_bench_long BUILD_DIR [MINUTES]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/DisplayServer.h"
#include "bench/PacedFeed.h"
#include "bench/ThreadCounters.h"
#include "bench/WatchedLine.h"
#include "testbed/ChildProcess.h"
#include "testbed/FileBytes.h"
#include "testbed/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kLineBytes = 37;
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr int kBaud = 115200;

double CpuSeconds(pid_t pid) { return static_cast<double>(Total(ReadProcessCost(pid)).cpuNs) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [MINUTES]\n", argv[0]);
    return 2;
  }
  const fs::path buildDir = fs::absolute(argv[1]);
  const int minutes = argc > 2 ? std::atoi(argv[2]) : 10;
  try {
    const ScratchFolder scratch(ScratchFolder::Current::Stay);
    const fs::path& folder = scratch.Path();
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    DisplayServer display;
    WatchedLine line;
    ChildProcess program(
        {.argv = {(buildDir / "omvi_32").string(), "COM1," + std::to_string(kBaud) + ",N,8,1,N", "capture.txt"},
         .env = {{"OMVI_COM1", line.Device()},
                 {"DISPLAY", display.Name()},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"XDG_RUNTIME_DIR", (folder / "runtime").string()}},
         .cwd = folder,
         .errFile = folder / "omvi_32.stderr",
         .ownGroup = true});
    if (!line.WaitFor("\x1b\x02\r", 20s)) throw std::runtime_error("omvi_32 sent no start sequence");
    line.LetGo();

    std::printf("# %d minutes of a %d-baud line of %zu-byte lines into omvi_32 under Xvfb\n", minutes, kBaud,
                kLineBytes);
    std::printf("# minute  CPU %%  display server CPU %%  resident MiB  text MiB\n");
    // No CPU share yet at minute 0: "-" marks it missing.
    std::printf("%8d %6s %21s %13.1f %9.2f\n", 0, "-", "-", ResidentMiB(program.Pid()), 0.0);
    std::fflush(stdout);
    {
      const auto period = std::chrono::nanoseconds(1'000'000'000LL * kLineBytes * kBitsPerByte / kBaud);
      PacedFeed feed({&line}, period, [](long n) { return MeasurementLine(n, kLineBytes); });
      double cpu = CpuSeconds(program.Pid()), server = CpuSeconds(display.Pid());
      auto at = std::chrono::steady_clock::now();
      for (int minute = 1; minute <= minutes; ++minute) {
        std::this_thread::sleep_until(at + 60s);
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - at).count();
        const double cpuNow = CpuSeconds(program.Pid()), serverNow = CpuSeconds(display.Pid());
        const double textMiB = static_cast<double>(feed.Ticks() * kLineBytes) / (1 << 20);
        std::printf("%8d %6.2f %21.2f %13.1f %9.2f\n", minute, 100 * (cpuNow - cpu) / seconds,
                    100 * (serverNow - server) / seconds, ResidentMiB(program.Pid()), textMiB);
        std::fflush(stdout);
        cpu = cpuNow;
        server = serverNow;
        at = now;
      }
    }
    // Silence ends the run: the idle timeout writes the capture file.
    auto ended = program.WaitFor(120s);
    if (!ended) ended = program.End();
    const bool complete = *ended == ExitStatus{true, 0} && FileBytesIfAny(folder / "capture.txt") == line.Fed();
    std::printf("# every byte in the file: %s; peak resident %.1f MiB\n", complete ? "yes" : "NO",
                program.Used().peakMiB);
    if (const std::string said = FileBytes(folder / "omvi_32.stderr"); !said.empty())
      std::printf("# omvi_32 said: %s\n", said.c_str());
    return complete ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_bench_long: %s\n", failure.what());
    return 1;
  }
}
