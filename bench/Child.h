// Child processes for the benchmarks: started with their own standard files,
// extra environment and folder, and waited for with their resource use.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ChildFiles {
  int in = -1;     // -1: /dev/null
  int out = -1;    // -1: /dev/null
  int err = -1;    // -1: /dev/null
  int extra = -1;  // given to the child as descriptor 3
};

// Starts argv[0] (a path, or a name looked up in PATH). Throws when it cannot.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 const std::filesystem::path& folder, ChildFiles files = {});

struct Ended {
  int status = 0;
  rusage usage{};
};

// Waits for the child at most `limit`; nothing when it is still running then.
std::optional<Ended> WaitChild(pid_t pid, std::chrono::milliseconds limit);
// Asks the child to end and waits for it.
Ended EndChild(pid_t pid);

struct CommandTime {
  double seconds = 0;  // from start to end
  double cpu = 0;      // user and system time, seconds
};

// Runs a command to its end and tells how long it took.
CommandTime TimeCommand(const std::vector<std::string>& argv, const std::filesystem::path& folder);

// A file of the given name, O_CLOEXEC, for a child's standard output.
int CreateOutputFile(const std::filesystem::path& path);
