// The benchmark table: each figure of the program beside its reference,
// measured in the same run on this machine.
//
//   omvi_bench_table BUILD_DIR [SECONDS [feeds|file]]
//     SECONDS: the stretch each feed is measured, 10 by default; the last
//     argument runs only the feeds or only the capture file rows.
//
// Feeds at a serial line's own speed go to the program (under a private Xvfb),
// picocom and cat at once, each on its own pseudo-terminal; a 100 MiB capture
// file is loaded and written beside cp and cp + sync of the same file.

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/DisplayServer.h"
#include "bench/FeedBench.h"
#include "bench/LoadBench.h"
#include "bench/PacedFeed.h"
#include "testbed/ChildProcess.h"
#include "testbed/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kLineBytes = 37;
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

struct CommandTime {
  double seconds = 0;  // from start to end
  double cpu = 0;      // user and system time, seconds
};

// Runs a command to its end and tells how long it took.
CommandTime TimeCommand(const std::vector<std::string>& argv, const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  ChildProcess command({.argv = argv, .cwd = folder, .ownGroup = true});
  if (command.WaitFor(std::chrono::minutes(5)) != ExitStatus{true, 0}) throw std::runtime_error(argv[0] + " failed");
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), command.Used().cpuSeconds};
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct Row {
  std::string measure, program, reference, ratio, goal;
};

std::vector<Row> rows;
std::vector<std::string> notes;

void Add(Row row) { rows.push_back(std::move(row)); }

std::string Machine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string model = "unknown processor";
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("model name")) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname system{};
  uname(&system);
  return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, Linux " + system.release;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0;
  in >> one >> five;
  return Format("%.1f", one) + " / " + Format("%.1f", five);
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return text;
}

double CpuShare(const ThreadCost& cost, double seconds) { return static_cast<double>(cost.cpuNs) / 1e9 / seconds; }

double Switches(const ThreadCost& cost) { return static_cast<double>(cost.voluntary + cost.involuntary); }

std::string Complete(const FeedResult& r) {
  auto yes = [](bool b) { return b ? "yes" : "NO"; };
  return std::string("every byte in the file: omvi_32 ") + yes(r.program.complete) + ", picocom " +
         yes(r.picocom.complete) + ", cat " + yes(r.cat.complete);
}

void FeedRows(const BenchSetup& setup, pid_t display, const std::string& what, const FeedPlan& plan) {
  const FeedResult r = MeasureFeed(setup, plan, display);
  const ThreadCost program = Total(r.program.threads), picocom = Total(r.picocom.threads), cat = Total(r.cat.threads);
  const double rate = r.arrivals / r.seconds;
  const double share = CpuShare(program, r.seconds), picoShare = CpuShare(picocom, r.seconds);
  Add({"CPU, " + what + " (" + Format("%.0f", rate) + " arrivals/s), Xvfb", Format("%.1f %%", 100 * share),
       "picocom " + Format("%.2f %%", 100 * picoShare) + ", cat " + Format("%.2f %%", 100 * CpuShare(cat, r.seconds)),
       Format("%.1f×", share / picoShare), "≤ 2× picocom"});
  Add({"display server's CPU, same feed", Format("%.1f %%", 100 * CpuShare(r.display, r.seconds)), "", "", ""});
  Add({"context switches per arrival, same feed", Format("%.1f", Switches(program) / r.arrivals),
       "picocom " + Format("%.1f", Switches(picocom) / r.arrivals) + ", cat " +
           Format("%.1f", Switches(cat) / r.arrivals),
       "", "a small multiple"});
  notes.push_back(what + ": " + Complete(r) + "; " + Format("%.1f s", r.seconds) + " measured");
  if (!r.programErrors.empty()) notes.push_back("omvi_32 said: " + r.programErrors);
}

void IdleRow(const BenchSetup& setup, pid_t display) {
  FeedPlan plan{115200, 2500ms, [](long n) { return MeasurementLine(n, kLineBytes); }, 1250ms, 12500ms};
  const FeedResult r = MeasureFeed(setup, plan, display);
  const ThreadCost program = Total(r.program.threads), picocom = Total(r.picocom.threads);
  Add({"wakeups per arrival, a line every 2.5 s", Format("%.1f", program.voluntary / double(r.arrivals)),
       "picocom " + Format("%.1f", picocom.voluntary / double(r.arrivals)), "",
       "arrivals, idle timer, caret blink only"});
  std::string threads = "a line every 2.5 s, wakeups of omvi_32's threads in " + Format("%.1f s", r.seconds) + " (" +
                        std::to_string(r.arrivals) + " arrivals):";
  // The first thread is the UI thread; the others go by the names they have.
  for (const auto& [tid, thread] : r.program.threads) {
    const std::string name = tid == r.program.threads.begin()->first ? "UI thread" : thread.name;
    if (thread.voluntary > 0) threads += " " + name + " " + std::to_string(thread.voluntary) + ",";
  }
  threads.back() = ';';
  notes.push_back(threads + " display server " + Format("%.2f %% CPU", 100 * CpuShare(r.display, r.seconds)) + "; " +
                  Complete(r));
}

double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void FileRows(const BenchSetup& setup) {
  const std::size_t size = 100 * kMiB;
  const std::string long76 = "capture76.txt", short12 = "capture12.txt";
  WriteCaptureFile((setup.folder / long76).string(), size, 76);
  WriteCaptureFile((setup.folder / short12).string(), size, 12);

  std::vector<double> cp, cpCpu, cpSync;
  // cp and cp + sync in each round beside the program's runs, so that both
  // meet the same disk and the same neighbours.
  auto copy = [&] {
    fs::remove(setup.folder / "copy.txt");
    const CommandTime copied = TimeCommand({"cp", long76, "copy.txt"}, setup.folder);
    cp.push_back(copied.seconds);
    cpCpu.push_back(copied.cpu);
    fs::remove(setup.folder / "copy.txt");
    cpSync.push_back(TimeCommand({"cp", long76, "copy.txt"}, setup.folder).seconds +
                     TimeCommand({"sync", "copy.txt"}, setup.folder).seconds);
    fs::remove(setup.folder / "copy.txt");
  };

  struct Runs {
    std::vector<double> toStart, cpu, write, peak;
  };
  Runs empty, runs76, runs12, runs76Alone;
  auto run = [&](const std::string& file, Runs& into, bool recoveryFile = true) {
    const FileRun r = RunOnFile(setup, file, recoveryFile);
    if (!r.ok) throw std::runtime_error("omvi_32 run on '" + file + "' failed:\n" + r.errors);
    if (!file.empty()) fs::remove(setup.folder / (file.substr(0, file.rfind('.')) + ".BAK"));
    if (!file.empty() && fs::file_size(setup.folder / file) != size)
      throw std::runtime_error("omvi_32 wrote " + file + " with the wrong size");
    into.toStart.push_back(r.toStart);
    into.cpu.push_back(r.cpuToStart);
    into.write.push_back(r.stopToHangup);
    into.peak.push_back(r.peakMiB);
  };
  // A run costs more after a run that took little memory: memory the machine
  // has not used for a while is dear to take. So each round runs the kinds in
  // another order, each following every other once (a balanced Latin square),
  // and the best of each kind counts.
  const std::function<void()> kinds[] = {[&] { run("", empty); }, [&] { run(long76, runs76); },
                                         [&] { run(short12, runs12); }, [&] { run(long76, runs76Alone, false); }};
  constexpr int kOrders[][4] = {{0, 1, 3, 2}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 0, 2, 1}};
  for (const auto& order : kOrders) {
    copy();
    for (const int kind : order) kinds[kind]();
  }

  const double cpMs = 1e3 * Best(cp), syncMs = 1e3 * Best(cpSync);
  auto loadRows = [&](const std::string& lines, const Runs& runs, const char* timeGoal, const char* memoryGoal) {
    const double extraMs = 1e3 * (Best(runs.toStart) - Best(empty.toStart));
    const double extraMiB = Best(runs.peak) - Best(empty.peak);
    Add({"time to the start sequence beyond the empty run, 100 MiB file of " + lines, Format("%.0f ms", extraMs),
         "cp " + Format("%.0f ms", cpMs), Format("%.1f×", extraMs / cpMs), timeGoal});
    Add({"extra peak memory, same file", Format("%.0f MiB", extraMiB), "file 100 MiB", Format("%.2f×", extraMiB / 100),
         memoryGoal});
  };
  loadRows("76-byte lines", runs76, "≤ 2× cp", "≤ 1.2×");
  loadRows("76-byte lines, no recovery file", runs76Alone, "≤ 2× cp", "≤ 1.2×");
  loadRows("12-byte lines", runs12, "reported", "reported");
  const double writeMs = 1e3 * (Best(runs76.write) - Best(empty.write));
  Add({"write at the end of capture, 100 MiB, the pause not counted", Format("%.0f ms", writeMs),
       "cp + sync " + Format("%.0f ms", syncMs), Format("%.1f×", writeMs / syncMs), "≤ 1.5× cp + sync"});
  notes.push_back("CPU time until the start sequence, beyond the empty run: " +
                  Format("%.0f ms", 1e3 * (Best(runs76.cpu) - Best(empty.cpu))) + " with 76-byte lines, " +
                  Format("%.0f ms", 1e3 * (Best(runs12.cpu) - Best(empty.cpu))) + " with 12-byte lines; cp " +
                  Format("%.0f ms", 1e3 * Best(cpCpu)));
  notes.push_back("capture files: best of " + std::to_string(std::size(kOrders)) +
                  " runs each; the empty run: " + Format("%.0f ms", 1e3 * Best(empty.toStart)) +
                  " to the start sequence, " + Format("%.0f MiB", Best(empty.peak)) +
                  " peak; the write is the time from the stop sequence to the port's close beyond the empty run's "
                  "(the 200 ms pause)");
  notes.push_back("fresh memory, 100 MiB written once per page by this process after the runs: " +
                  Format("%.0f ms", FreshMemoryMs(size, false)) + " in 4 KiB pages, " +
                  Format("%.0f ms", FreshMemoryMs(size, true)) + " in 2 MiB pages (cp takes none)");
}

void PrintTable() {
  std::printf("| measure | omvi_32 | reference in the same run | ratio | goal |\n|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s | %s |\n", r.measure.c_str(), r.program.c_str(), r.reference.c_str(),
                r.ratio.c_str(), r.goal.c_str());
  }
  std::printf("\n");
  for (const std::string& note : notes) std::printf("- %s\n", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [SECONDS [feeds|file]]\n", argv[0]);
    return 2;
  }
  const fs::path buildDir = fs::absolute(argv[1]);
  const std::string only = argc > 3 ? argv[3] : "";
  const auto window = std::chrono::milliseconds(static_cast<long>(1000 * (argc > 2 ? std::atof(argv[2]) : 10)));
  const ScratchFolder scratchFolder(ScratchFolder::Current::Stay);
  const fs::path& scratch = scratchFolder.Path();
  int failed = 0;
  try {
    std::printf("%s, %s, load average %s at the start\n\n", Today().c_str(), Machine().c_str(), LoadAverage().c_str());
    std::fflush(stdout);
    DisplayServer display;
    auto setup = [&](const char* name) { return BenchSetup{buildDir, scratch / name, display.Name()}; };

    if (only != "file") {
      const auto linePeriod = std::chrono::nanoseconds(1'000'000'000LL * kLineBytes * kBitsPerByte / 115200);
      FeedRows(setup("lines"), display.Pid(), "115200-baud feed of 37-byte lines",
               {115200, linePeriod, [](long n) { return MeasurementLine(n, kLineBytes); }, 2s, window});
      const auto bytePeriod = std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / 9600);
      FeedRows(
          setup("bytes"), display.Pid(), "9600-baud feed, one byte per arrival",
          {9600, bytePeriod,
           [](long n) { return MeasurementLine(n / kLineBytes, kLineBytes).substr(n % kLineBytes, 1); }, 2s, window});
      IdleRow(setup("idle"), display.Pid());
    }
    if (only != "feeds") {
      fs::create_directories(scratch / "file");
      FileRows(setup("file"));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_bench_table: %s\n", failure.what());
    failed = 1;
  }
  PrintTable();
  return failed;
}
