// The UI thread's hidden window, which takes work posted from any thread and
// the timers' ticks. A window, because a modal loop (a message box) drops
// messages posted to the thread itself.
#pragma once

#include <windows.h>

#include <functional>

class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Runs `work` on the UI thread when its loop takes the message, in posting
  // order. Callable from any thread; false when it could not be posted.
  bool Post(std::function<void()> work);

  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// The window of the running application; timers count on it.
HWND TheMessageWindow();
