// The benchmark table: each figure of the program beside its reference,
// measured in the same run on this machine.
//
//   omvi_bench_table BUILD_DIR [SECONDS [feeds|times|burst|file|edit]]
//     SECONDS: the stretch each feed is measured, 10 by default; the last
//     argument runs only those rows.
//
// Feeds at a serial line's own speed go to the program (under a private Xvfb),
// picocom and cat at once, each on its own pseudo-terminal; a quiet line tells
// each thread's wake-ups per arrival; the same feed with the times file and
// without tells its cost; a 16 MiB burst goes to the program and to
// cat; a 100 MiB capture file is loaded and written beside cp and cp + sync of
// the same file; the text area's benchmark gives the re-measure after an edit.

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
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BurstBench.h"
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

// The CPU rows take the median of kFeedRuns runs: a neighbour on a shared
// machine moves a single run's figures by more than the difference measured.
constexpr int kFeedRuns = 3;

void FeedRows(const BenchSetup& setup, pid_t display, const std::string& what, const FeedPlan& plan) {
  struct Run {
    FeedResult r;
    double share = 0, picoShare = 0;
  };
  std::vector<Run> runs;
  for (int n = 0; n < kFeedRuns; ++n) {
    BenchSetup one = setup;
    one.folder /= std::to_string(n);
    Run run{MeasureFeed(one, plan, display)};
    run.share = CpuShare(Total(run.r.program.threads), run.r.seconds);
    run.picoShare = CpuShare(Total(run.r.picocom.threads), run.r.seconds);
    if (!run.r.program.complete || !run.r.picocom.complete || !run.r.cat.complete)
      notes.push_back(what + ", run " + std::to_string(n + 1) + ": " + Complete(run.r));
    if (!run.r.programErrors.empty()) notes.push_back("omvi_32 said: " + run.r.programErrors);
    runs.push_back(std::move(run));
  }
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.share / a.picoShare < b.share / b.picoShare; });
  const Run& median = runs[runs.size() / 2];
  const FeedResult& r = median.r;
  const ThreadCost program = Total(r.program.threads), picocom = Total(r.picocom.threads), cat = Total(r.cat.threads);
  const double rate = r.arrivals / r.seconds;
  std::string ratios;
  for (const Run& run : runs) ratios += (ratios.empty() ? "" : ", ") + Format("%.2f×", run.share / run.picoShare);
  Add({"CPU, " + what + " (" + Format("%.0f", rate) + " arrivals/s), Xvfb, median of " + std::to_string(kFeedRuns) +
           " runs",
       Format("%.1f %%", 100 * median.share),
       "picocom " + Format("%.2f %%", 100 * median.picoShare) + ", cat " +
           Format("%.2f %%", 100 * CpuShare(cat, r.seconds)),
       Format("%.1f×", median.share / median.picoShare), "≤ 1× picocom"});
  Add({"display server's CPU, same run", Format("%.1f %%", 100 * CpuShare(r.display, r.seconds)), "", "", ""});
  Add({"context switches per arrival, same run", Format("%.1f", Switches(program) / r.arrivals),
       "picocom " + Format("%.1f", Switches(picocom) / r.arrivals) + ", cat " +
           Format("%.1f", Switches(cat) / r.arrivals),
       "", "a small multiple"});
  notes.push_back(what + ": omvi_32 ÷ picocom CPU in the " + std::to_string(kFeedRuns) + " runs " + ratios + "; " +
                  Format("%.1f s", r.seconds) + " measured each");
}

// What a thread of the program is: the UI thread is the process itself, the
// toolkit names its own, and the program's own start in a fixed order (the
// recovery file's writer at start-up, then the port's receiving and sending
// threads when the port opens).
std::vector<std::string> ThreadRoles(const ProcessCost& threads, pid_t pid) {
  static const char* const kOwn[] = {"recovery file's writer", "receiving thread", "sending thread"};
  std::vector<std::string> roles;
  std::size_t own = 0;
  for (const auto& [tid, thread] : threads) {
    if (tid == pid) roles.emplace_back("UI thread");
    else if (thread.name == "QXcbEventQueue") roles.emplace_back("display connection's thread");
    else if (thread.name != "omvi_32") roles.push_back(thread.name);
    else roles.emplace_back(own < std::size(kOwn) ? kOwn[own++] : "thread " + std::to_string(tid));
  }
  return roles;
}

void IdleRows(const BenchSetup& setup, pid_t display) {
  FeedPlan plan{115200, 2500ms, [](long n) { return MeasurementLine(n, kLineBytes); }, 1250ms, 12500ms, true};
  const FeedResult r = MeasureFeed(setup, plan, display);
  const double arrivals = static_cast<double>(r.arrivals);
  const std::optional<std::map<pid_t, long>>& disk = r.programDiskWaits;
  auto diskWaits = [&](pid_t tid) {
    if (!disk) return 0L;
    const auto found = disk->find(tid);
    return found == disk->end() ? 0L : found->second;
  };
  long programWakes = 0, allDisk = 0;
  for (const auto& [tid, thread] : r.program.threads) {
    programWakes += thread.voluntary - diskWaits(tid);
    allDisk += diskWaits(tid);
  }
  const ThreadCost picocom = Total(r.picocom.threads);
  Add({"wake-ups per arrival, a line every 2.5 s, Xvfb" + std::string(disk ? ", waits in the kernel not counted" : ""),
       Format("%.1f", programWakes / arrivals), "picocom " + Format("%.1f", picocom.voluntary / arrivals), "", "≤ 3"});
  const std::vector<std::string> roles = ThreadRoles(r.program.threads, r.programPid);
  std::size_t i = 0;
  for (const auto& [tid, thread] : r.program.threads) {
    const std::string& role = roles[i++];
    const long waits = diskWaits(tid);
    if (thread.voluntary == 0) continue;
    std::string measured = Format("%.1f", (thread.voluntary - waits) / arrivals);
    if (waits > 0) measured += " (and " + Format("%.1f", waits / arrivals) + " waits in the kernel)";
    Add({"  of them the " + role, measured, "", "", ""});
  }
  notes.push_back(
      "a line every 2.5 s: " + std::to_string(r.arrivals) + " arrivals in " + Format("%.1f s", r.seconds) + "; " +
      (disk ? "waits in the kernel (uninterruptible: for the disk in fdatasync, or a kernel lock) counted by perf: " +
                  std::to_string(allDisk)
            : std::string("perf could not count the waits in the kernel: they are among the wake-ups")) +
      "; display server " + Format("%.2f %% CPU", 100 * CpuShare(r.display, r.seconds)) + "; " + Complete(r));
}

void BurstRows(const fs::path& buildDir, const fs::path& folder) {
  constexpr long long kBurst = 16 * static_cast<long long>(kMiB);
  for (const char* sub : {"cat", "program", "empty"}) fs::create_directories(folder / sub);
  const BurstResult cat = BurstIntoCat(buildDir, folder / "cat", kBurst);
  const BurstResult program = BurstIntoProgram(buildDir, folder / "program", kBurst, "omvi_32", {});
  // A burst of a few lines, not none: a run that receives nothing says so.
  const BurstResult empty = BurstIntoProgram(buildDir, folder / "empty", 4096, "omvi_32, 4 KiB", {});
  Add({"CPU taking a 16 MiB burst through a pseudo-terminal, headless", Format("%.2f s", program.cpu),
       "cat " + Format("%.2f s", cat.cpu), Format("%.1f×", program.cpu / cat.cpu), "≤ 2× cat"});
  // The program's start-up and end (the toolkit, the capture file's write)
  // cost the same with a burst of 4 KiB; cat has none of them.
  const double taking = program.cpu - empty.cpu;
  Add({"  the same beyond a run with a burst of 4 KiB", Format("%.2f s", taking), "cat " + Format("%.2f s", cat.cpu),
       Format("%.1f×", taking / cat.cpu), ""});
  const double extra = program.peakMiB - empty.peakMiB;
  Add({"extra peak memory for that burst", Format("%.0f MiB", extra), "the burst 16 MiB", Format("%.2f×", extra / 16),
       "≤ 1.3× the burst"});
  notes.push_back("16 MiB burst: every byte in the file: omvi_32 " + std::string(program.complete ? "yes" : "NO") +
                  ", cat " + (cat.complete ? "yes" : "NO") + "; time to the file complete, the " +
                  Format("%.0f s", kBurstIdleSeconds) +
                  " idle wait not counted: " + Format("%.2f s", program.fileComplete - kBurstIdleSeconds) + ", cat " +
                  Format("%.2f s", cat.fileComplete) + "; the program's peak with a burst of 4 KiB " +
                  Format("%.0f MiB", empty.peakMiB));
}

// The text area's figure comes from its own benchmark: the line "longest line
// measured again after it   N ms" of its widths part.
void EditRow(const fs::path& buildDir, const fs::path& folder) {
  const fs::path output = folder / "memo_widths.out";
  fs::create_directories(folder);
  std::string measured = "no figure (omvi_bench_memo widths)";
  try {
    ChildProcess memo({.argv = {(buildDir / "bench" / "omvi_bench_memo").string(), "widths"},
                       .env = {{"QT_QPA_PLATFORM", "offscreen"}},
                       .cwd = folder,
                       .outFile = output,
                       .errFile = folder / "memo_widths.err",
                       .ownGroup = true});
    if (!memo.WaitFor(std::chrono::minutes(10))) memo.End();
    std::ifstream in(output);
    const std::string key = "measured again after it";
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(key);
      const std::size_t ms = line.find(" ms", at == std::string::npos ? 0 : at);
      if (at != std::string::npos && ms != std::string::npos)
        measured = line.substr(at + key.size(), ms + 3 - at - key.size());
    }
  } catch (const std::runtime_error& failure) {
    measured = std::string("no figure: ") + failure.what();
  }
  const std::size_t first = measured.find_first_not_of(' ');
  Add({"re-measuring after an edit in a 100 MiB tab-separated text", measured.substr(first), "one frame 16 ms", "",
       "≤ 16 ms"});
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
  loadRows("12-byte lines", runs12, "≤ 2× cp", "≤ 1.15×");
  // The write runs while the stop sequence's 200 ms pause passes, so what a
  // person waits for is only what it takes beyond that pause.
  const double writeMs = std::max(0.0, 1e3 * (Best(runs76.write) - Best(empty.write)));
  Add({"end of capture beyond the empty run's 200 ms pause, which the write of 100 MiB runs within",
       Format("%.0f ms", writeMs), "cp + sync " + Format("%.0f ms", syncMs), Format("%.1f×", writeMs / syncMs),
       "≤ 1.5× cp + sync"});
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

// The times file's cost: the same feed to the program with OMVI_TIMESTAMPS=1
// and without, in turns, so that both meet the same neighbours; the medians
// of the program's CPU count.
void TimesRows(const BenchSetup& setup, pid_t display, const FeedPlan& plan) {
  std::vector<double> without, with;
  for (int n = 0; n < kFeedRuns; ++n) {
    for (const bool timestamps : {false, true}) {
      BenchSetup one = setup;
      one.folder /= std::to_string(n) + (timestamps ? "-times" : "");
      const FeedResult r =
          MeasureFeed(one, plan, display,
                      timestamps ? ChildProcess::Environment{{"OMVI_TIMESTAMPS", "1"}} : ChildProcess::Environment{});
      if (!r.program.complete) notes.push_back("times file run " + std::to_string(n + 1) + ": capture incomplete");
      if (!r.programErrors.empty()) notes.push_back("omvi_32 said: " + r.programErrors);
      (timestamps ? with : without).push_back(CpuShare(Total(r.program.threads), r.seconds));
    }
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const double base = median(without), timed = median(with);
  Add({"CPU with OMVI_TIMESTAMPS=1, 115200-baud feed of 37-byte lines, Xvfb, median of " + std::to_string(kFeedRuns) +
           " runs",
       Format("%.2f %%", 100 * timed), "without it " + Format("%.2f %%", 100 * base),
       Format("%+.0f %%", 100 * (timed - base) / base), "≤ +10 %"});
  std::string runs;
  for (int n = 0; n < kFeedRuns; ++n)
    runs += (runs.empty() ? "" : ", ") + Format("%.2f", 100 * without[static_cast<std::size_t>(n)]) + " / " +
            Format("%.2f %%", 100 * with[static_cast<std::size_t>(n)]);
  notes.push_back("times file: the program's CPU without / with OMVI_TIMESTAMPS=1 in the " + std::to_string(kFeedRuns) +
                  " runs " + runs);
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
    std::fprintf(stderr, "usage: %s BUILD_DIR [SECONDS [feeds|times|burst|file|edit]]\n", argv[0]);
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

    if (only.empty() || only == "feeds") {
      const auto linePeriod = std::chrono::nanoseconds(1'000'000'000LL * kLineBytes * kBitsPerByte / 115200);
      FeedRows(setup("lines"), display.Pid(), "115200-baud feed of 37-byte lines",
               {115200, linePeriod, [](long n) { return MeasurementLine(n, kLineBytes); }, 2s, window});
      const auto bytePeriod = std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / 9600);
      FeedRows(
          setup("bytes"), display.Pid(), "9600-baud feed, one byte per arrival",
          {9600, bytePeriod,
           [](long n) { return MeasurementLine(n / kLineBytes, kLineBytes).substr(n % kLineBytes, 1); }, 2s, window});
      IdleRows(setup("idle"), display.Pid());
    }
    if (only.empty() || only == "times") {
      const auto linePeriod = std::chrono::nanoseconds(1'000'000'000LL * kLineBytes * kBitsPerByte / 115200);
      TimesRows(setup("times"), display.Pid(),
                {115200, linePeriod, [](long n) { return MeasurementLine(n, kLineBytes); }, 2s, window});
    }
    if (only.empty() || only == "burst") BurstRows(buildDir, scratch / "burst");
    if (only.empty() || only == "file") {
      fs::create_directories(scratch / "file");
      FileRows(setup("file"));
    }
    if (only.empty() || only == "edit") EditRow(buildDir, scratch / "edit");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_bench_table: %s\n", failure.what());
    failed = 1;
  }
  PrintTable();
  return failed;
}
