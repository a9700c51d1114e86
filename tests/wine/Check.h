// The checks of the Windows test programs: one "ok" or "FAIL" line each on
// standard output; the exit code tells whether any failed.
#pragma once

#include <string>
#include <string_view>

// Prints the line and counts a failure; returns `passed`.
bool Check(bool passed, const std::string& what);

// 0 when every check passed, else 1.
int ExitCode();

// Bytes as text: printable ASCII as it is, every other byte as <XX>.
std::string Shown(std::string_view bytes);

// Ends the program with a FAIL line when it is still running after `seconds`,
// so that a hang fails the program rather than the whole run.
void StartWatchdog(int seconds);
