// What the recovery file costs a run beyond the ingest (see throughput.cpp):
// the start-up with a large capture file, with the recovery file and without,
// and the longest time from an arrival to the flush that puts it on the disk,
// read from an strace of the running program.
//
//   omvi_bench_recovery BUILD_DIR [MiB of capture file]

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testbed/ChildProcess.h"
#include "testbed/ScratchFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// main catches what this throws, prints the message to stderr and returns 1, so one failed run
// ends the whole benchmark.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Returns -1 when stat fails, as it does while the file does not exist yet, so a caller can poll
// with a plain "at least n bytes" test.
long long fileSize(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

std::vector<std::string> withDevsim(const fs::path& buildDir, const fs::path& record,
                                    std::vector<std::string> options) {
  // The fixed part goes in front because argv must start with the executable: {"--count", "0"}
  // becomes omvi_devsim --record FILE --timeout 600000 --count 0.
  options.insert(options.begin(),
                 {(buildDir / "omvi_devsim").string(), "--record", record.string(), "--timeout", "600000"});
  return options;
}

// The simulated instrument with its options; prints its device on its first
// line. Its output stays open: what it says later must not break its pipe.
struct Instrument {
  // Must stay declared before process: members are initialised in declaration order, and the
  // command line of process is built from this path.
  fs::path record;
  ChildProcess process;
  std::string device;

  Instrument(const fs::path& buildDir, const fs::path& folder, std::vector<std::string> options)
      : record(folder / "received.bin"),
        process({.argv = withDevsim(buildDir, record, std::move(options)),
                 .cwd = folder,
                 .outToPipe = true,
                 .ownGroup = true}) {
    // Waiting here means a constructed Instrument has its device path, which programEnv needs
    // before the program can be started.
    const std::optional<std::string> line = process.ReadLine(10s);
    if (!line) fail("omvi_devsim gave no device path");
    device = *line;
  }
};

ChildProcess::Environment programEnv(const Instrument& instrument, const fs::path& folder) {
  // The state folder lies inside the run's own folder, so each run starts without the state of an
  // earlier one and remove_all clears it away.
  return {{"OMVI_COM1", instrument.device},
          {"QT_QPA_PLATFORM", "offscreen"},
          {"XDG_STATE_HOME", (folder / "state").string()}};
}

void writeCaptureFile(const fs::path& path, long long bytes) {
  const std::string line = "0001  23.456 V\r\n";
  // The line is 16 bytes, so 65536 of them fill the block to exactly 1 MiB and no line is cut
  // where two blocks meet.
  std::string block;
  while (block.size() < (1 << 20)) block += line;
  std::ofstream out(path, std::ios::binary);
  // The last write is cut to what is left: 2.5 MiB goes out as 1, 1 and 0.5 MiB. With 0 bytes the
  // loop does not run and the file stays empty.
  for (long long written = 0; written < bytes; written += static_cast<long long>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(block.size(), bytes - written)));
}

struct StartUp {
  // In both fields -1 means "not seen yet"; the polling loop in measureStartUp depends on it.
  double startSequence = -1;  // program started to the start sequence at the instrument
  double inPlace = -1;        // program started to the capture file moved to its backup
};

// Starts the instrument, then the program, and polls for two traces on the disk: bytes in the
// instrument's record and the backup of the capture file. Both times count from just before the
// program's launch.
StartUp measureStartUp(const fs::path& buildDir, const fs::path& folder, long long bytes,
                       const ChildProcess::Environment& extraEnv) {
  fs::create_directories(folder);
  writeCaptureFile(folder / "cap.txt", bytes);
  Instrument instrument(buildDir, folder, {"--count", "0"});
  ChildProcess::Environment env = programEnv(instrument, folder);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // Taken after the capture file is written and the instrument is up, so neither counts, and
  // before the launch, so creating the process does.
  const auto started = Clock::now();
  ChildProcess program(
      {.argv = {(buildDir / "omvi_32").string(), "COM1,115200,N,8,1,N", "cap.txt"}, .env = env, .cwd = folder});
  StartUp result;
  while (result.startSequence < 0 || result.inPlace < 0) {
    const double now = std::chrono::duration<double>(Clock::now() - started).count();
    // Three recorded bytes count as the start sequence having arrived. Each time is stored once,
    // at the first poll that sees its event.
    if (result.startSequence < 0 && fileSize(instrument.record) >= 3) result.startSequence = now;
    if (result.inPlace < 0 && fs::exists(folder / "cap.BAK")) result.inPlace = now;
    // The limit covers both events: a run still lacking either one after 60 s ends the benchmark.
    if (now > 60) fail("no start sequence within 60 s");
    // The polling step also bounds the precision: an event is noticed about 1 ms late at worst,
    // plus scheduling delay.
    std::this_thread::sleep_for(1ms);
  }
  program.WaitFor(10min);
  instrument.process.WaitFor(10min);
  // The next round uses the same folder name, and a cap.BAK left behind would be taken for the new
  // run's at its first poll.
  fs::remove_all(folder);
  return result;
}

// Sorts its own copy, so the caller's order stays. Three values give index 1, the middle one; an
// even count gives the upper of the two middle ones. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Turns a time of day into seconds since midnight: 12:34:56.5 gives 43200 + 2040 + 56.5 = 45296.5.
// Without a date, two stamps can be subtracted only within one day.
double clockSeconds(const std::string& stamp) {
  int h = 0, m = 0;
  double s = 0;
  std::sscanf(stamp.c_str(), "%d:%d:%lf", &h, &m, &s);
  return h * 3600 + m * 60 + s;
}

// Reads an `strace -f -tt` record: an arrival is a read of the device that
// returned bytes; it is on the disk with the first fdatasync that starts
// after a write to the recovery file that started after it.
struct Latency {
  double longest = 0;
  // Counted when the write to the recovery file follows, not at the read itself.
  int arrivals = 0;
  int flushes = 0;
};

// Moves each arrival time through two lists: read holds those awaiting a recovery write, written
// those awaiting a flush. With a read at 10.000, a write at 10.004 and an fdatasync at 10.250 the
// latency is 0.250 s; a read at 10.100 stays in read for the next write and flush.
Latency analyse(const fs::path& trace, const std::string& device) {
  std::ifstream in(trace);
  std::string line;
  // A resumed line names no descriptor, so the thread's id has to tell whether the read was one of
  // the device.
  std::map<int, std::string> unfinishedRead;  // pid -> fd
  std::string deviceFd, recoveryFd;
  std::vector<double> read, written;
  Latency latency;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int pid = 0;
    std::string stamp;
    fields >> pid >> stamp;
    std::string call;
    std::getline(fields, call);
    call.erase(0, call.find_first_not_of(' '));
    const double at = clockSeconds(stamp);
    // The last "= " is searched for, since the quoted data may contain one too. A line without a
    // result, such as an unfinished call, counts as -1.
    const auto result = call.rfind("= ");
    const long long returned = result == std::string::npos ? -1 : std::atoll(call.c_str() + result + 2);
    if (call.starts_with("openat(") && returned >= 0) {
      if (call.find("\"" + device + "\"") != std::string::npos) deviceFd = std::to_string(returned);
      if (call.find(".recovery.new\"") != std::string::npos) recoveryFd = std::to_string(returned);
    } else if (call.starts_with("read(" + deviceFd + ",") && !deviceFd.empty()) {
      if (call.find("<unfinished") != std::string::npos) unfinishedRead[pid] = deviceFd;
      else if (returned > 0) read.push_back(at);
    } else if (call.starts_with("<... read resumed>") && unfinishedRead.erase(pid) && returned > 0) {
      read.push_back(at);
    } else if (call.starts_with("write(" + recoveryFd + ",") && !recoveryFd.empty()) {
      // Every arrival before this write is in it, or in one before.
      written.insert(written.end(), read.begin(), read.end());
      latency.arrivals += static_cast<int>(read.size());
      read.clear();
    } else if (call.starts_with("fdatasync(")) {
      // A flush split in two by strace counts once, at its start, because its second line begins
      // with "<... fdatasync resumed>".
      ++latency.flushes;
      for (const double arrival : written) latency.longest = std::max(latency.longest, at - arrival);
      written.clear();
    }
  }
  return latency;
}

Latency measureLatency(const fs::path& buildDir, const fs::path& folder, std::vector<std::string> sending) {
  fs::create_directories(folder);
  Instrument instrument(buildDir, folder, std::move(sending));
  const fs::path trace = folder / "strace.txt";
  // The four traced calls are the ones analyse looks for; -f is needed to see the program's other
  // threads.
  ChildProcess program({.argv = {"strace", "-f", "-tt", "-o", trace.string(), "-e", "trace=openat,read,write,fdatasync",
                                 (buildDir / "omvi_32").string(), "COM1,115200,N,8,1,N", "cap.txt"},
                        .env = programEnv(instrument, folder),
                        .cwd = folder});
  // The trace is read only after this wait, since the last writes and flushes are recorded up to
  // the program's end.
  program.WaitFor(10min);
  instrument.process.WaitFor(10min);
  const Latency latency = analyse(trace, instrument.device);
  fs::remove_all(folder);
  return latency;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [MiB of capture file]\n", argv[0]);
    return 2;
  }
  // Made absolute because the child processes run with the scratch folder as their working folder,
  // where a relative path would lead elsewhere.
  const fs::path buildDir = fs::absolute(argv[1]);
  const long long bytes = (argc > 2 ? std::atoll(argv[2]) : 100) * 1048576LL;
  try {
    const ScratchFolder scratch(ScratchFolder::Current::Stay);
    const fs::path& folder = scratch.Path();
    std::vector<double> withFile, without, inPlace;
    // Each round measures both kinds one after the other, so a slow spell of the machine tends to
    // touch both and not just one side of the comparison.
    for (int run = 0; run < 3; ++run) {
      const StartUp a = measureStartUp(buildDir, folder / "with", bytes, {});
      withFile.push_back(a.startSequence);
      inPlace.push_back(a.inPlace);
      without.push_back(
          measureStartUp(buildDir, folder / "without", bytes, {{"OMVI_NO_RECOVERY_FILE", "1"}}).startSequence);
    }
    std::printf("start-up with a %.0f MiB capture file, median of 3, program start to start sequence:\n",
                bytes / 1048576.0);
    std::printf("  with the recovery file    %6.3f s (the loaded text in place after %.3f s)\n", median(withFile),
                median(inPlace));
    std::printf("  without it                %6.3f s\n", median(without));
    // A difference of two medians, not a median of differences; noise can make it negative when
    // the cost is small.
    std::printf("  the recovery file adds    %6.3f s\n\n", median(withFile) - median(without));

    const Latency steady = measureLatency(buildDir, folder / "steady", {"--count", "150", "--interval", "20"});
    const Latency burst = measureLatency(buildDir, folder / "burst", {"--burst", std::to_string(16 << 20)});
    std::printf("arrival to its fdatasync, the program under strace:\n");
    std::printf("  a line every 20 ms for 3 s  longest %.3f s (%d arrivals, %d flushes)\n", steady.longest,
                steady.arrivals, steady.flushes);
    std::printf("  a 16 MiB burst              longest %.3f s (%d arrivals, %d flushes)\n", burst.longest,
                burst.arrivals, burst.flushes);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_bench_recovery: %s\n", failure.what());
    return 1;
  }
}
