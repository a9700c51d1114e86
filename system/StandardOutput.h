// Standard output as a place for bytes, written unchanged (no line-break
// translation on any system).
#pragma once

#include <span>
#include <string_view>

namespace file_system {

// Notes which standard streams the program was started with, and gives one it
// was started without a stand-in (/dev/null on POSIX), so that no file the
// program opens later takes its number and receives what is meant for it.
// Early in main(), before anything else is opened.
void TakeStandardStreams();

// Writes the pieces one after the other; false when any byte could not be
// written: the program was started without a standard output (a stand-in
// counts as none), a closed pipe, a full disk behind it, or 10 s passed with
// no byte taken (a pipe nobody reads).
bool WriteToStandardOutput(std::span<const std::string_view> pieces);

}  // namespace file_system
