// The two options every GNU program answers, given as the only argument.
#pragma once

#include <optional>
#include <string>
#include <vector>

// For "--help" and "-h" the usage text with LF line ends and a final one,
// naming the program as it is called here (omvi_32); for
// "--version" the program's name and version on one line. Anything else
// (args without the program's own name) is no such option.
std::optional<std::string> StandardOptionAnswer(const std::vector<std::string>& args);
