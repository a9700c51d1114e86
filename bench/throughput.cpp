// Pushes a burst through a pseudo-terminal into the program, with its
// recovery file and without, and the same burst into `cat`, and compares how long each takes to have every byte in
// its file, what CPU time it spends and how much memory it holds.
//
//   omvi_bench_throughput BUILD_DIR [MiB]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BurstBench.h"
#include "testbed/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

void printTable(const std::vector<BurstResult>& rows, long long bytes) {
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
    const BurstResult cat = BurstIntoCat(buildDir, folder / "cat", bytes);
    const BurstResult program = BurstIntoProgram(buildDir, folder / "omvi_32", bytes, "omvi_32", {});
    const BurstResult plain = BurstIntoProgram(buildDir, folder / "plain", bytes, "omvi_32 without recovery file",
                                               {{"OMVI_NO_RECOVERY_FILE", "1"}});
    printTable({cat, program, plain}, bytes);
    std::printf("\nthe recovery file costs %.2f s CPU and %.2f s until the file is complete\n", program.cpu - plain.cpu,
                program.fileComplete - plain.fileComplete);

    // The program writes its file only after the line has been idle for 3 s.
    const double programTime = program.fileComplete - kBurstIdleSeconds;
    const double ratio = programTime / cat.fileComplete;
    std::printf("\nomvi_32 without its %.0f s idle wait: %.2f s, %.2f x cat (goal: at most 2 x)\n", kBurstIdleSeconds,
                programTime, ratio);
    const bool met = cat.complete && program.complete && plain.complete && program.note.empty() && ratio <= 2.0;
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return met ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "omvi_bench_throughput: %s\n", failure.what());
    return 1;
  }
}
