// Where the window layer shows its windows on this machine.
#pragma once

#include <memory>
#include <string>

struct PlatformChoice {
  bool headless = false;
  // The display connection that showed a display opens, to be let go once the
  // toolkit has its own: an X server that loses its last client resets and
  // turns new clients away meanwhile.
  std::shared_ptr<void> probe;
};

// Picks the off-screen platform when no platform was chosen (QT_QPA_PLATFORM
// unset) and no display can be opened, so a run from cron, a service or an
// ssh session works without a screen. A display variable that names a display
// that cannot be opened earns one line on standard error. Returns true when
// the program runs headless. Must run before the toolkit starts.
PlatformChoice ChooseHeadlessPlatform(const std::string& programName);
