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

// Picks the platform the toolkit starts on, unless one was chosen
// (QT_QPA_PLATFORM set): X when DISPLAY opens, since X keeps the window where
// its design puts it; else Wayland when WAYLAND_DISPLAY's compositor answers
// and the toolkit's Wayland plugin loads; else off-screen, so a run from cron,
// a service or an ssh session works without a screen. A display variable that
// leads nowhere usable earns one line on standard error. Must run before the
// toolkit starts, which would abort on a platform it cannot load.
PlatformChoice ChoosePlatform(const std::string& programName);
