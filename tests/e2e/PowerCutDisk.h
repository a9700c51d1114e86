#pragma once

// A folder on omvi_crashfs, the file system that keeps only what was synced,
// whose power a test can cut.

#include "tests/e2e/Harness.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace e2e {

class PowerCutDisk {
 public:
  struct Options {
    bool strict = true;     // names last only once their folder is synced
    bool zeroTail = false;  // unsynced data survives as zero bytes
    long cutAfterSync = 0;  // cut at the end of that sync call; 0: never by itself
    // A slow disk: a file's sync takes as long as writing what changed since
    // its last sync takes at this many bytes a second; 0: at once.
    unsigned long long slowSync = 0;
    bool newInodes = false;  // every file gets an inode number new to it, as on a remount of exFAT
  };

  // Why no such disk can be mounted here, or empty.
  static std::string unavailable();

  // What is in `folder` now becomes the disk's content, mounted over it.
  PowerCutDisk(Sandbox& sandbox, std::filesystem::path folder, Options options);
  ~PowerCutDisk();  // unmounts
  PowerCutDisk(const PowerCutDisk&) = delete;
  PowerCutDisk& operator=(const PowerCutDisk&) = delete;

  // Cuts the power now, or waits for the cut that cutAfterSync asks for;
  // false when none came within the limit. Either way the disk then holds what
  // survived, unmounted.
  void cut();
  bool waitForCut(std::chrono::milliseconds limit);
  // When the power went, on the steady clock.
  std::chrono::steady_clock::time_point cutTime() const { return cutTime_; }
  // Mounts what survived afresh.
  void mount(Options options);
  // The sync calls so far, one line each.
  long syncCount() const;

 private:
  void start(Options options);
  bool waitForLine(const std::string& line, std::chrono::milliseconds limit) const;
  void readCutTime();

  Sandbox& sandbox_;
  std::filesystem::path folder_;
  std::filesystem::path backing_;
  std::filesystem::path log_;
  std::unique_ptr<ChildProcess> process_;
  std::chrono::steady_clock::time_point cutTime_{};
};

}  // namespace e2e
