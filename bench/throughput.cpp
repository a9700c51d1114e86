// Pushes a burst through a pseudo-terminal into the program, with its
// recovery file and without, and the same burst into `cat`, and compares how long each takes to have every byte in
// its file, what CPU time it spends and how much memory it holds.
//
//   omvi_bench_throughput BUILD_DIR [MiB]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testbed/ChildProcess.h"
#include "testbed/FileBytes.h"
#include "testbed/ScratchFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr double idleTimeoutSeconds = 3.0;

struct Measurement {
  std::string reader;
  double allSent = 0;       // first byte to last byte sent, seconds
  double fileComplete = 0;  // first byte to every byte in the file, seconds
  double cpu = 0;           // user + system, seconds
  double peakMiB = 0;
  bool complete = false;
  std::string note;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

long long fileSize(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The simulated instrument, bursting as soon as the start sequence arrives.
struct Instrument {
  fs::path sent;
  ChildProcess process;
  std::string device;

  Instrument(const fs::path& buildDir, const fs::path& folder, long long bytes)
      : sent(folder / "sent.bin"),
        process({.argv = {(buildDir / "omvi_devsim").string(), "--burst", std::to_string(bytes), "--sent",
                          sent.string(), "--timeout", "600000"},
                 .cwd = folder,
                 .outToPipe = true,
                 .ownGroup = true}) {
    const std::optional<std::string> line = process.ReadLine(10s);
    if (!line) fail("omvi_devsim gave no device path");
    device = *line;
  }

  void wait() { process.WaitFor(10min); }
};

struct Timeline {
  std::optional<Clock::time_point> firstByte, allSent, fileComplete;
};

// Watches the instrument's record of what it sent and the reader's file until
// the file holds every byte or keepGoing says to give up.
template <typename KeepGoing>
Timeline watch(const Instrument& instrument, const fs::path& output, long long bytes, KeepGoing keepGoing) {
  Timeline timeline;
  while (!timeline.fileComplete && keepGoing()) {
    const auto now = Clock::now();
    const long long sent = fileSize(instrument.sent);
    if (!timeline.firstByte && sent > 0) timeline.firstByte = now;
    if (!timeline.allSent && sent >= bytes) timeline.allSent = now;
    if (fileSize(output) >= bytes) timeline.fileComplete = now;
    std::this_thread::sleep_for(1ms);
  }
  return timeline;
}

double seconds(std::optional<Clock::time_point> from, std::optional<Clock::time_point> to) {
  if (!from || !to) return -1;
  return std::chrono::duration<double>(*to - *from).count();
}

Measurement finish(std::string reader, const Timeline& timeline, const Instrument& instrument, const fs::path& output,
                   const ChildProcess::Usage& usage) {
  Measurement result;
  result.reader = std::move(reader);
  result.allSent = seconds(timeline.firstByte, timeline.allSent);
  result.fileComplete = seconds(timeline.firstByte, timeline.fileComplete);
  result.cpu = usage.cpuSeconds;
  result.peakMiB = usage.peakMiB;
  result.complete = fs::exists(output) && FileBytes(output) == FileBytes(instrument.sent);
  return result;
}

Measurement measureCat(const fs::path& buildDir, const fs::path& folder, long long bytes) {
  Instrument instrument(buildDir, folder, bytes);
  const int line = open(instrument.device.c_str(), O_RDWR | O_NOCTTY);
  if (line < 0) fail("cannot open " + instrument.device);
  termios raw{};
  tcgetattr(line, &raw);
  cfmakeraw(&raw);
  tcsetattr(line, TCSANOW, &raw);

  const fs::path output = folder / "cat.out";
  const int out = CreateOutputFile(output);
  ChildProcess cat({.argv = {"/bin/cat"}, .cwd = folder, .in = line, .out = out, .ownGroup = true});
  close(out);
  if (write(line, "\x1b\x02\r", 3) != 3) fail("cannot send the start sequence");

  // cat never ends on a terminal: give up once nothing has come for a while.
  long long lastSize = -1;
  auto lastGrowth = Clock::now();
  const Timeline timeline = watch(instrument, output, bytes, [&] {
    const long long size = fileSize(output);
    if (size != lastSize) lastSize = size, lastGrowth = Clock::now();
    return Clock::now() - lastGrowth < 5s;
  });
  if (write(line, "\x1b\x03\r", 3) != 3) fail("cannot send the stop sequence");
  cat.End();
  close(line);
  instrument.wait();
  return finish("cat", timeline, instrument, output, cat.Used());
}

Measurement measureProgram(const fs::path& buildDir, const fs::path& folder, long long bytes, std::string reader,
                           const ChildProcess::Environment& extraEnv) {
  Instrument instrument(buildDir, folder, bytes);
  const fs::path output = folder / "capture.txt";
  const fs::path errors = folder / "omvi_32.stderr";
  const fs::path runtime = folder / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const int err = CreateOutputFile(errors);
  ChildProcess::Environment env = {
      {"OMVI_COM1", instrument.device}, {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.string()}};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  ChildProcess program({.argv = {(buildDir / "omvi_32").string(), "COM1,115200,N,8,1,N", output.string()},
                        .env = env,
                        .cwd = folder,
                        .err = err,
                        .ownGroup = true});
  close(err);

  std::optional<ExitStatus> ended;
  const Timeline timeline = watch(instrument, output, bytes, [&] {
    if (!ended) ended = program.WaitFor(0ms);
    return !ended;
  });
  if (!ended) ended = program.WaitFor(60s);
  if (!ended) ended = program.End();
  instrument.wait();
  Measurement result = finish(std::move(reader), timeline, instrument, output, program.Used());
  if (*ended != ExitStatus{true, 0}) result.note = "did not exit with 0";
  if (const std::string said = FileBytes(errors); !said.empty())
    std::fprintf(stderr, "omvi_32 said on standard error:\n%s", said.c_str());
  return result;
}

void printTable(const std::vector<Measurement>& rows, long long bytes) {
  std::printf("%.0f MiB through a pseudo-terminal, timed from the first byte sent\n\n", bytes / 1048576.0);
  std::printf("%-32s %12s %15s %9s %10s  %s\n", "reader", "all sent s", "file complete s", "CPU s", "peak MiB",
              "every byte arrived");
  for (const auto& row : rows) {
    std::printf("%-32s %12.2f %15.2f %9.2f %10.1f  %s%s%s\n", row.reader.c_str(), row.allSent, row.fileComplete,
                row.cpu, row.peakMiB, row.complete ? "yes" : "NO", row.note.empty() ? "" : ", ", row.note.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUILD_DIR [MiB]\n", argv[0]);
    return 2;
  }
  const fs::path buildDir = fs::absolute(argv[1]);
  const long long bytes = (argc > 2 ? std::atoll(argv[2]) : 64) * 1048576LL;
  try {
    const ScratchFolder scratch(ScratchFolder::Current::Stay);
    const fs::path& folder = scratch.Path();
    fs::create_directory(folder / "cat");
    fs::create_directory(folder / "omvi_32");
    fs::create_directory(folder / "plain");
    const Measurement cat = measureCat(buildDir, folder / "cat", bytes);
    const Measurement program = measureProgram(buildDir, folder / "omvi_32", bytes, "omvi_32", {});
    const Measurement plain = measureProgram(buildDir, folder / "plain", bytes, "omvi_32 without recovery file",
                                             {{"OMVI_NO_RECOVERY_FILE", "1"}});
    printTable({cat, program, plain}, bytes);
    std::printf("\nthe recovery file costs %.2f s CPU and %.2f s until the file is complete\n", program.cpu - plain.cpu,
                program.fileComplete - plain.fileComplete);

    // The program writes its file only after the line has been idle for 3 s.
    const double programTime = program.fileComplete - idleTimeoutSeconds;
    const double ratio = programTime / cat.fileComplete;
    std::printf("\nomvi_32 without its %.0f s idle wait: %.2f s, %.2f x cat (goal: at most 2 x)\n", idleTimeoutSeconds,
                programTime, ratio);
    const bool met = cat.complete && program.complete && plain.complete && program.note.empty() && ratio <= 2.0;
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_bench_throughput: %s\n", failure.what());
    return 1;
  }
}
