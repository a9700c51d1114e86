#pragma once

#include <string>

// The application title for a program file: its name without the folder, cut
// at the first dot, every character after the first in lower case
// ("C:\bin\OMVI_32.EXE" gives "Omvi_32"). Both kinds of separator are
// honoured so the rule reads the same on every system.
std::string ApplicationTitleFromPath(const std::string& path);

// The text the error box shows for an error message: a full stop is appended
// when the last character sorts above ".".
std::string ErrorBoxText(const std::string& message);
