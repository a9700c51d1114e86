// A large capture file at the start and at the end of a run: the time until
// the start sequence goes out and the extra peak memory, against an empty run,
// and the write at the end; with cp and cp + sync of the same file beside.
#pragma once

#include <cstddef>
#include <string>

#include "bench/FeedBench.h"

struct FileRun {
  double toStart = 0;       // seconds from the program's start to the start sequence
  double cpuToStart = 0;    // CPU seconds the program had spent by then
  double stopToHangup = 0;  // from the stop sequence until the port is let go
  double peakMiB = 0;
  bool ok = false;
  std::string errors;
};

// One run of the program on `captureFile` in setup.folder (none: no file),
// ended by its idle timeout; the file is left as the run wrote it. Without
// `recoveryFile` the run keeps no recovery file.
FileRun RunOnFile(const BenchSetup& setup, const std::string& captureFile, bool recoveryFile = true);

// Milliseconds to take `bytes` of memory new to this process and write to
// each of its pages, in 4 KiB pages or in 2 MiB pages: the least a load into
// memory pays, where cp, copying through the page cache, pays nothing.
double FreshMemoryMs(std::size_t bytes, bool hugePages);

// A capture file of `bytes` bytes of CR LF lines of `lineBytes` bytes each.
void WriteCaptureFile(const std::string& path, std::size_t bytes, std::size_t lineBytes);
