// What a run does about earlier runs on the same capture file before it
// loads it: one run per capture file, and the recovery of what a run that
// died left in its recovery file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/RecoveryPlaces.h"
#include "system/RunLock.h"

using Notice = std::function<void(const std::string&)>;

// Start-up's first step on the capture file, before its load: refuses a
// capture file that is a symbolic link another user planted in a shared
// folder, takes the run lock, and recovers what earlier runs left. Returns ""
// when the run may go on, with `recoveryNames` the names its recovery file may
// take; otherwise the message that refuses the run (for the box and standard
// error), with nothing touched. What is found and left alone is told through
// `notice`.
std::string ClaimCaptureFile(const std::string& captureFileName, std::unique_ptr<RunLock>& lock,
                             std::vector<std::string>& recoveryNames, const Notice& notice);

// Takes the run lock in the first place where one can be made, readable by
// whoever may write the capture file. False when a live run
// holds the lock in any place; `lock` stays empty when none can be made
// anywhere. Names held by something not the user's own lock file are told
// through `notice` and passed over.
bool TakeRunLock(const std::vector<RecoveryPlace>& places, std::unique_ptr<RunLock>& lock, const Notice& notice = {});

// Recovers every recovery file found in the places, each reported:
// - no capture file: the recovery file becomes the capture file;
// - its text begins with the capture file's text (line breaks made CR LF):
//   it replaces the capture file;
// - otherwise it is kept beside, under an unused name that says what it is.
// Nothing that holds text found nowhere else is removed or written over. A
// recovery file is first cut to what its record proves whole. A journal of
// arrivals during a fill that was never put in place first becomes the
// recovery file: the capture file's text followed by the journal's whole part. Names held by
// something not the user's own (a link, a FIFO, another user's file) are told
// through `notice` and left alone, and their place is not used.
// Returns the recovery file names this run may use.
std::vector<std::string> RecoverEarlierRuns(const std::string& captureFileName,
                                            const std::vector<RecoveryPlace>& places, const Notice& notice);
