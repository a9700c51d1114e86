// The run lock: held by a run for its whole length, so that a second run on
// the same file can tell that the first is alive. The lock file is
// never renamed; it goes when the run ends, and a lock file left behind by a
// run that died is taken over by the next.
#pragma once

#include <memory>
#include <string>

#include "system/OwnFiles.h"

class RunLock {
 public:
  // Planted: something not the user's own lock file has the name, and is left alone.
  enum class Outcome { Held, InUse, CannotCreate, Planted };

  // Takes the lock of this name, creating the lock file when needed, never
  // through a link and never waiting on a pipe. A new lock file may be read
  // by whoever may write a file with `filePermissions`, so that their runs
  // see it held.
  static Outcome Acquire(const std::string& lockFile, std::unique_ptr<RunLock>& lock,
                         const file_system::FilePermissions& filePermissions = {});
  // True when a live run, of any user, holds the lock of this name; takes nothing.
  static bool HeldByAnother(const std::string& lockFile);
  // Removes the user's own lock file that no live run holds.
  static void RemoveIfStale(const std::string& lockFile);

  // Releases the lock and removes the lock file.
  ~RunLock();
  const std::string& Name() const { return name_; }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  class Handle;

 private:
  RunLock(std::string name, std::unique_ptr<Handle> handle);
  std::string name_;
  std::unique_ptr<Handle> handle_;
};
