// What a run does about earlier runs on the same capture file before it
// loads it: the recovery of what a run that died left in its recovery file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/RecoveryPlaces.h"

using Notice = std::function<void(const std::string&)>;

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
