// --help and --version where the system's programs answer them.
#pragma once

#include <optional>

// The exit code when the command line was one of them and has been answered
// on standard output; nothing where it is no such option, or where the
// system's convention is the program's own usage box (Windows).
std::optional<int> AnswerStandardOption(int argc, char** argv);
