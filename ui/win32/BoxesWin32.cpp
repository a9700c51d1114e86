#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "ui/Boxes.h"

namespace {

// A box that closes itself: its window, once the system has made it.
struct SelfClosingBox {
  HWND window = nullptr;
};

// All of this lives on the UI thread, the only one that shows boxes.
SelfClosingBox* g_boxBeingMade = nullptr;
std::map<UINT_PTR, SelfClosingBox*> g_closeTimers;

// The first dialog window made after the box was asked for is the box, even
// when another box opens inside it later.
LRESULT CALLBACK WatchWindowCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && g_boxBeingMade) {
    char windowClass[16];
    if (::GetClassNameA(reinterpret_cast<HWND>(wParam), windowClass, sizeof windowClass) > 0 &&
        std::strcmp(windowClass, "#32770") == 0) {
      g_boxBeingMade->window = reinterpret_cast<HWND>(wParam);
      g_boxBeingMade = nullptr;
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK PressOk(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  const auto found = g_closeTimers.find(timer);
  if (found == g_closeTimers.end()) return;
  const HWND box = found->second->window;
  g_closeTimers.erase(found);
  if (box && ::IsWindow(box)) ::PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace

// No owner, task-modal: the box disables the program's windows and stands in
// the middle of the screen. Its own loop goes on dispatching timers and posted
// work, and it ends when the program's quit request arrives.
void ShowBox(BoxKind kind, const std::string& caption, const std::string& text, const std::string& help,
             int autoCloseMs) {
  SelfClosingBox box;
  HHOOK hook = nullptr;
  UINT_PTR timer = 0;
  if (autoCloseMs > 0) {
    g_boxBeingMade = &box;
    hook = ::SetWindowsHookExA(WH_CBT, WatchWindowCreation, nullptr, ::GetCurrentThreadId());
    timer = ::SetTimer(nullptr, 0, static_cast<UINT>(autoCloseMs), PressOk);
    if (timer) g_closeTimers[timer] = &box;
  }
  const UINT style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | (kind == BoxKind::Error ? MB_ICONSTOP : 0);
  const std::string shown = help.empty() ? text : text + "\r\n\r\n" + help;
  ::MessageBoxA(nullptr, shown.c_str(), caption.c_str(), style);
  if (g_boxBeingMade == &box) g_boxBeingMade = nullptr;
  if (hook) ::UnhookWindowsHookEx(hook);
  if (timer) {
    ::KillTimer(nullptr, timer);
    g_closeTimers.erase(timer);
  }
}

// In binary mode, so that a text's own CR LF does not become CR CR LF.
void WriteBoxTextToStandardError(const std::string& text) {
  std::fflush(stderr);
  const int previous = ::_setmode(::_fileno(stderr), _O_BINARY);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputs("\r\n", stderr);
  std::fflush(stderr);
  if (previous != -1) ::_setmode(::_fileno(stderr), previous);
}
