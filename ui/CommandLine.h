// Splitting a command line into arguments the way the program's users expect
// from the system it came from.
#pragma once

#include <string>
#include <vector>

// Bytes up to and including the blank separate arguments; a stretch in double
// quotes keeps its blanks and the quotes themselves are dropped; an argument
// that is left empty (a lone "") is no argument. No backslash escapes. Element
// 0 is the program as the command line names it.
std::vector<std::string> SplitCommandLine(const std::string& line);
