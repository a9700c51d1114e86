// Where the window layer shows its windows on this machine.
#pragma once

#include <string>

// Picks the off-screen platform when no platform was chosen (QT_QPA_PLATFORM
// unset) and no display can be opened, so a run from cron, a service or an
// ssh session works without a screen. A display variable that names a display
// that cannot be opened earns one line on standard error. Returns true when
// the program runs headless. Must run before the toolkit starts.
bool ChooseHeadlessPlatform(const std::string& programName);
