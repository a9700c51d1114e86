/*
 * Times one whole run of the program on a capture file, and supplies two aids for judging it: the
 * cost of fresh memory and a file of a wanted size. A run is a chain of waits for the start
 * sequence, the stop sequence and the hangup, where a failed wait skips those after it.
 * WatchedLine's listener thread stamps these moments, so a late wake-up here does not lengthen the
 * times.
 */
#include "bench/LoadBench.h"

#include <sys/mman.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/PacedFeed.h"
#include "bench/ThreadCounters.h"
#include "bench/WatchedLine.h"
#include "testbed/ChildProcess.h"
#include "testbed/FileBytes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

FileRun RunOnFile(const BenchSetup& setup, const std::string& captureFile, bool recoveryFile) {
  const fs::path& folder = setup.folder;
  fs::create_directories(folder / "runtime");
  fs::permissions(folder / "runtime", fs::perms::owner_all);
  WatchedLine line;
  const int errors = CreateOutputFile(folder / "omvi_32.stderr");
  const auto started = WatchedLine::Clock::now();
  ChildProcess::Environment env = {{"OMVI_COM1", line.Device()},
                                   {"DISPLAY", setup.display},
                                   {"QT_QPA_PLATFORM", "xcb"},
                                   {"XDG_RUNTIME_DIR", (folder / "runtime").string()}};
  if (!recoveryFile) env.emplace_back("OMVI_NO_RECOVERY_FILE", "1");
  ChildProcess program({.argv = {(setup.buildDir / "omvi_32").string(), "COM1,115200,N,8,1,N",
                                 captureFile.empty() ? "absent.txt" : captureFile},
                        .env = env,
                        .cwd = folder,
                        .err = errors,
                        .ownGroup = true});
  ::close(errors);

  FileRun run;
  const auto start = line.WaitFor("\x1b\x02\r", 60s);
  run.cpuToStart = static_cast<double>(Total(ReadProcessCost(program.Pid())).cpuNs) / 1e9;
  // The bench holds the device open until the program has answered; kept longer, this hold would
  // stop WaitForHangup from ever seeing the program close it.
  line.LetGo();
  const auto stop = start ? line.WaitFor("\x1b\x03\r", 60s) : std::nullopt;
  const auto hangup = stop ? line.WaitForHangup(60s) : std::nullopt;
  auto ended = program.WaitFor(60s);
  if (!ended) ended = program.End();
  run.errors = FileBytes(folder / "omvi_32.stderr");
  run.ok = start && stop && hangup && *ended == ExitStatus{true, 0};
  if (!run.ok) return run;
  run.toStart = std::chrono::duration<double>(*start - started).count();
  run.stopToHangup = std::chrono::duration<double>(*hangup - *stop).count();
  run.peakMiB = program.Used().peakMiB;
  if (captureFile.empty()) fs::remove(folder / "absent.txt");
  return run;
}

double FreshMemoryMs(std::size_t bytes, bool hugePages) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Room for rounding up to a 2 MiB boundary: a mapping at 0x201000 starts at 0x400000, which
  // skips 0x1ff000 bytes and still leaves `bytes` ahead.
  const std::size_t mapped = bytes + kHugePage;
  void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("no memory to measure");
  auto* start =
      reinterpret_cast<volatile char*>((reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1));
  ::madvise(const_cast<char*>(start), bytes, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  const auto began = std::chrono::steady_clock::now();
  // The kernel supplies a page at its first write, so one byte per 4 KiB is enough; volatile keeps
  // the writes from being dropped.
  for (std::size_t at = 0; at < bytes; at += 4096) start[at] = 1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  ::munmap(memory, mapped);
  return ms;
}

void WriteCaptureFile(const std::string& path, std::size_t bytes, std::size_t lineBytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  for (long n = 0; bytes > 0; ++n) {
    chunk += MeasurementLine(n, lineBytes);
    // Writes go out in blocks of about 1 MiB and the last is cut to size, so the file can end
    // inside a line: 100 bytes of 37-byte lines take three lines, 111 bytes, and lose the last 11.
    if (chunk.size() >= (1 << 20) || chunk.size() >= bytes) {
      const std::size_t take = std::min(chunk.size(), bytes);
      out.write(chunk.data(), static_cast<std::streamsize>(take));
      bytes -= take;
      chunk.clear();
    }
  }
}
