// What the serial-port component needs from the user-interface side. The
// component never includes the window layer; the application fills these in.
#pragma once

#include <functional>
#include <string>

// Runs the function on the user-interface thread, later, in order. Must be
// callable from any thread.
using UiThreadPost = std::function<void(std::function<void()>)>;

struct UiHooks {
  UiThreadPost RunOnUiThread;
  // Shows (true) or clears (false) the busy mouse pointer; UI thread only.
  std::function<void(bool busy)> ShowBusy;
  // Tells the user what an open passed over (a stale lock it could not
  // remove); UI thread only.
  std::function<void(const std::string& text)> Notice;
};
