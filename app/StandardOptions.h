// --help and --version where the system's programs answer them.
#pragma once

#include <optional>

// The exit code when the command line was one of them and has been answered
// on standard output; nothing where it is no such option, or on Windows, whose
// programs know no such options: there they are a settings argument like any
// other.
std::optional<int> AnswerStandardOption(int argc, char** argv);
