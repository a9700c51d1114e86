// A run's claim on its capture file, the first step of start-up before the
// load: the run lock, one run per capture file whoever started each, and
// what earlier runs left recovered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/EarlierRuns.h"
#include "system/OwnFiles.h"
#include "system/RunLock.h"

// The capture file claimed for a run, with the places chosen for it, or the
// run refused.
struct CaptureClaim {
  // Empty when the run may go on; otherwise the message that refuses it (for
  // the box and standard error), with nothing touched.
  std::string refusal;
  std::unique_ptr<RunLock> lock;
  // The names the run's recovery file may take, in this order.
  std::vector<std::string> recoveryNames;
  // The folder the recovery file goes to because the capture file's folder
  // takes no new file; empty when that folder took the lock.
  std::string recoveryElsewhere;
  // The capture file's permission bits and group once earlier runs are
  // recovered: every file made for it takes them, also after the capture
  // file has gone to its backup copy. Unknown for a new capture file.
  file_system::FilePermissions permissions;
};

// Refuses a capture file that is a symbolic link another user planted in a
// shared folder, or that a live run holds; takes the run lock and recovers
// what earlier runs left. The lock goes beside the capture file, else to the
// shared folder; a live run's lock in either refuses the run, and so does
// one that cannot be tested, when its owner may write the capture file. A
// lock whose owner may not, and names that are not lock files, are told
// through `notice` and passed over.
CaptureClaim ClaimCaptureFile(const std::string& captureFileName, const Notice& notice);
