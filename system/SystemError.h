// The one way a failed system call becomes a failure: the system's last
// error, its reason in words, and what would help, one backend per system.
#pragma once

#include <string>

#include "system/Failure.h"

// errno on POSIX, GetLastError() on Windows, as it stands now.
unsigned long LastSystemError();

// The system's text for the error, on one line.
std::string SystemReason(unsigned long code);

// What would help against the error in a failure of this kind; empty where
// nothing is known.
std::string SystemFix(FailureKind kind, unsigned long code);

// The failure of a step on `file`: its kind, the step naming the file, the
// system's reason and what would help. The message is for whoever tells it.
Failure FileFailure(FailureKind kind, const std::string& file, unsigned long code = LastSystemError());
// The same where the reason is not the system's error.
Failure FileFailure(FailureKind kind, const std::string& file, const std::string& reason);
