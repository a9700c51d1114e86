/*
 * Prints a line per check and counts failures in one counter, which ExitCode reads and so has to
 * be asked after the last check.
 */
#include "tests/wine/Check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
int failures = 0;
}  // namespace

bool Check(bool passed, const std::string& what) {
  std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!passed) ++failures;
  return passed;
}

int ExitCode() { return failures == 0 ? 0 : 1; }

std::string Shown(std::string_view bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    char cell[8];
    // A space stays as it is, while a line feed becomes <0A>.
    std::snprintf(cell, sizeof cell, c < 0x20 || c > 0x7e ? "<%02X>" : "%c", c);
    text += cell;
  }
  return text;
}

void StartWatchdog(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("FAIL still running after %d s\n", seconds);
    std::fflush(stdout);
    // Ends the process without waiting for the stuck thread or running destructors; it need not
    // flush, hence the fflush before it.
    std::_Exit(1);
  }).detach();
}
