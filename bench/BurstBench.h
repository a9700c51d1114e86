// A burst through a pseudo-terminal, from the simulated instrument at full
// speed, into the program (headless) or into cat: how long until every byte is
// in the reader's file, what CPU time the reader spent and its peak memory.
#pragma once

#include <filesystem>
#include <string>

#include "testbed/ChildProcess.h"

struct BurstResult {
  std::string reader;
  double allSent = 0;       // first byte to last byte sent, seconds
  double fileComplete = 0;  // first byte to every byte in the file, seconds
  double cpu = 0;           // user + system, seconds
  double peakMiB = 0;
  bool complete = false;
  std::string note;
};

// `folder` is scratch, one per run.
BurstResult BurstIntoCat(const std::filesystem::path& buildDir, const std::filesystem::path& folder, long long bytes);
// The program writes its file only after the line has been idle for
// kBurstIdleSeconds; fileComplete includes that wait.
BurstResult BurstIntoProgram(const std::filesystem::path& buildDir, const std::filesystem::path& folder,
                             long long bytes, std::string reader, const ChildProcess::Environment& extraEnv);

constexpr double kBurstIdleSeconds = 3.0;
