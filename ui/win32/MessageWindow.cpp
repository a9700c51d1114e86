/*
 * Carries work to the UI thread through a message-only window. Post() puts the function on the
 * heap and sends its address as the message's lParam; the window procedure takes it back, runs it
 * and frees it. Ownership travels with the message, so Post() frees the item itself when posting
 * fails, and the destructor frees those still waiting.
 */
#include "ui/win32/MessageWindow.h"

#include <memory>
#include <stdexcept>

#include "ui/win32/Win32Native.h"

namespace {

constexpr UINT kWorkMessage = WM_APP + 1;
constexpr char kClassName[] = "OmviMessageWindow";

HWND g_window = nullptr;

using Work = std::function<void()>;

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWorkMessage) {
    // Owned before the call, so the item is freed however the work ends.
    const std::unique_ptr<Work> work(reinterpret_cast<Work*>(lParam));
    (*work)();
    return 0;
  }
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterClassOnce() {
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MessageWindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kClassName;
    return ::RegisterClassExA(&wc) != 0;
  }();
  if (!registered) throw std::runtime_error("Cannot register the message window class");
}

}  // namespace

MessageWindow::MessageWindow() {
  RegisterClassOnce();
  hwnd_ = ::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
  if (!hwnd_) throw std::runtime_error("Cannot create the message window");
  g_window = hwnd_;
}

MessageWindow::~MessageWindow() {
  // A window made later may have taken over g_window; then its entry stays.
  if (g_window == hwnd_) g_window = nullptr;
  // Work nobody will run any more is freed, not leaked.
  MSG msg;
  while (::PeekMessageA(&msg, hwnd_, kWorkMessage, kWorkMessage, PM_REMOVE)) delete reinterpret_cast<Work*>(msg.lParam);
  ::DestroyWindow(hwnd_);
}

bool MessageWindow::Post(std::function<void()> work) {
  Work* item = new Work(std::move(work));
  if (::PostMessageA(hwnd_, kWorkMessage, 0, reinterpret_cast<LPARAM>(item))) return true;
  delete item;
  return false;
}

HWND TheMessageWindow() { return g_window; }
