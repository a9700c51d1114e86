/*
 * Times one burst from a simulated instrument through a terminal device into a reader's file, with
 * either cat or omvi_32 reading. Both runs start the instrument first, attach the reader to the
 * device it names, and then poll file sizes until the output is full or the reader is given up.
 * The last step compares the output with the instrument's own record and adds the reader's CPU
 * time and memory.
 */
#include "bench/BurstBench.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "testbed/FileBytes.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A missing file gives -1, which is below any byte count, so polling can begin before the file has
// been created.
long long fileSize(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The simulated instrument, bursting as soon as the start sequence arrives.
struct Instrument {
  // Must stay ahead of process: members are initialized in declaration order, and the command line
  // of process uses this path.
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
    // The instrument's first line of output is the path of its terminal; no reader can be attached
    // without it.
    const std::optional<std::string> line = process.ReadLine(10s);
    if (!line) fail("omvi_devsim gave no device path");
    device = *line;
  }

  // Called before finish, so that the instrument has had time to end before its record is
  // compared.
  void wait() { process.WaitFor(10min); }
};

struct Timeline {
  // Each time stays empty until its event has been seen, and for good when watching is given up
  // first.
  std::optional<Clock::time_point> firstByte, allSent, fileComplete;
};

// Watches the instrument's record of what it sent and the reader's file until
// the file holds every byte or keepGoing says to give up.
template <typename KeepGoing>
Timeline watch(const Instrument& instrument, const fs::path& output, long long bytes, KeepGoing keepGoing) {
  Timeline timeline;
  while (!timeline.fileComplete && keepGoing()) {
    // One reading of the clock serves all checks of a pass. A burst that is sent whole between two
    // polls therefore gets the same time for first and last byte, and allSent comes out as 0.
    // Times are no finer than the 1 ms sleep below.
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
  // -1 marks a stretch with a missing end, which no measured duration can be mistaken for.
  if (!from || !to) return -1;
  return std::chrono::duration<double>(*to - *from).count();
}

BurstResult finish(std::string reader, const Timeline& timeline, const Instrument& instrument, const fs::path& output,
                   const ChildProcess::Usage& usage) {
  BurstResult result;
  result.reader = std::move(reader);
  result.allSent = seconds(timeline.firstByte, timeline.allSent);
  result.fileComplete = seconds(timeline.firstByte, timeline.fileComplete);
  result.cpu = usage.cpuSeconds;
  result.peakMiB = usage.peakMiB;
  // watch goes by size alone, so the contents are compared here: a file of the right length with
  // wrong bytes has a fileComplete time but is not complete.
  result.complete = fs::exists(output) && FileBytes(output) == FileBytes(instrument.sent);
  return result;
}

}  // namespace

BurstResult BurstIntoCat(const fs::path& buildDir, const fs::path& folder, long long bytes) {
  Instrument instrument(buildDir, folder, bytes);
  // O_NOCTTY keeps the device from becoming the benchmark's controlling terminal.
  const int line = open(instrument.device.c_str(), O_RDWR | O_NOCTTY);
  if (line < 0) fail("cannot open " + instrument.device);
  termios raw{};
  tcgetattr(line, &raw);
  // Raw mode turns off echo, line editing and character translation. Without it bytes could be
  // altered, sent back to the instrument, or held until a line end. It is set before the start
  // sequence goes out, so the whole burst passes in this mode.
  cfmakeraw(&raw);
  tcsetattr(line, TCSANOW, &raw);

  const fs::path output = folder / "cat.out";
  const int out = CreateOutputFile(output);
  ChildProcess cat({.argv = {"/bin/cat"}, .cwd = folder, .in = line, .out = out, .ownGroup = true});
  close(out);
  if (write(line, "\x1b\x02\r", 3) != 3) fail("cannot send the start sequence");

  // cat never ends on a terminal: give up once nothing has come for a while.
  long long lastSize = -1;
  // The first size seen, even 0, differs from -1 and so counts as growth, which starts the clock
  // afresh. If the file last grows 2 s into the run, watching stops at about 7 s.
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

BurstResult BurstIntoProgram(const fs::path& buildDir, const fs::path& folder, long long bytes, std::string reader,
                             const ChildProcess::Environment& extraEnv) {
  Instrument instrument(buildDir, folder, bytes);
  const fs::path output = folder / "capture.txt";
  const fs::path errors = folder / "omvi_32.stderr";
  const fs::path runtime = folder / "runtime";
  fs::create_directory(runtime);
  // A runtime directory should be open to its owner only; Qt may otherwise complain on standard
  // error, which is captured and printed at the end of this run.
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
    // A wait of 0 ms only asks whether the program has ended. The answer is kept and not asked for
    // again, because the exit status of a child can be collected only once.
    if (!ended) ended = program.WaitFor(0ms);
    return !ended;
  });
  // The file can be complete before the program has exited, so it gets another 60 s to end by
  // itself before it is made to. After these two lines ended holds a value, which the comparison
  // below depends on.
  if (!ended) ended = program.WaitFor(60s);
  if (!ended) ended = program.End();
  instrument.wait();
  BurstResult result = finish(std::move(reader), timeline, instrument, output, program.Used());
  // Noted apart from complete, since a program can write every byte and still exit with an error.
  if (*ended != ExitStatus{true, 0}) result.note = "did not exit with 0";
  if (const std::string said = FileBytes(errors); !said.empty())
    std::fprintf(stderr, "omvi_32 said on standard error:\n%s", said.c_str());
  return result;
}
