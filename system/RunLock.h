// The run lock: held by a run for its whole length, so that a second run on
// the same file, of any user, can tell that the first is alive. The lock file is
// never renamed; it goes when the run ends, and a lock file left behind by a
// run that died is taken over by the next.
#pragma once

#include <memory>
#include <string>

#include "system/OwnFiles.h"

class RunLock {
 public:
  // InUse: a live run holds it. Untestable: another user's lock file that
  // this user may not open, so whether a run holds it cannot be told.
  // Planted: something not a lock file has the name (a link, a pipe, another
  // user's file that no run holds), and is left alone.
  enum class Outcome { Held, InUse, Untestable, Planted, CannotCreate };

  // Takes the lock of this name, creating the lock file when needed, never
  // through a link and never waiting on a pipe. The lock file may be read by
  // whoever may write `guarded` (or, while there is none, add to its folder),
  // and has its group, so that their runs can test it.
  static Outcome Acquire(const std::string& lockFile, std::unique_ptr<RunLock>& lock, const std::string& guarded);
  // Free: no live run holds a lock of this name (nothing there, not a lock
  // file, or a lock file left behind).
  enum class Seen { Free, Held, Untestable };
  // What a run that looks at the lock of this name finds, of any user; takes nothing.
  static Seen Test(const std::string& lockFile);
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
