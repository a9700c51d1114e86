// Asks another program's window to close, as its close box does: waits for a
// visible top-level window with the caption given as the only argument and
// posts it WM_CLOSE. Exit code 0 once posted, 1 when no such window came.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: close_window CAPTION\n", stderr);
    return 2;
  }
  for (int waited = 0; waited < 20000; waited += 50) {
    const HWND window = ::FindWindowA(nullptr, argv[1]);
    if (window && ::IsWindowVisible(window)) return ::PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    ::Sleep(50);
  }
  std::printf("no window captioned \"%s\" within 20 s\n", argv[1]);
  return 1;
}
