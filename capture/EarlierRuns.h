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

// Takes the run lock in the first place where one can be made. False when a
// live run holds the lock in any place; `lock` stays empty when none can be
// made anywhere.
bool TakeRunLock(const std::vector<RecoveryPlace>& places, std::unique_ptr<RunLock>& lock);

// Recovers every recovery file found in the places, each reported:
// - no capture file: the recovery file becomes the capture file;
// - its text begins with the capture file's text (line breaks made CR LF):
//   it replaces the capture file;
// - otherwise it is kept beside, under an unused name that says what it is.
// Nothing that holds text found nowhere else is removed or written over.
// Returns the recovery file names this run may use.
std::vector<std::string> RecoverEarlierRuns(const std::string& captureFileName,
                                            const std::vector<RecoveryPlace>& places, const Notice& notice);
