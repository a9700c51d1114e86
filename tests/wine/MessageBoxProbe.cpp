/*
 * Finds a visible dialog window of the calling thread and reads its caption, label and icon into a
 * ShownBox, on which both the description and the OK press rely. A message box keeps its thread
 * inside its own message loop, so these calls have to be made from within that loop, for example
 * by a timer.
 */
#include "tests/wine/MessageBoxProbe.h"

#include <cstring>

namespace {

std::string WindowText(HWND hwnd) {
  char text[512] = {};
  ::GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

bool IsClass(HWND hwnd, const char* name) {
  char found[64] = {};
  return ::GetClassNameA(hwnd, found, sizeof found) > 0 && std::strcmp(found, name) == 0;
}

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
  if (!IsClass(hwnd, "#32770") || !::IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  // FALSE stops the enumeration, so the first match is the one reported.
  return FALSE;
}

// The message is the box's text label; the icon, a visible icon label.
BOOL CALLBACK ReadLabel(HWND hwnd, LPARAM into) {
  auto& box = *reinterpret_cast<ShownBox*>(into);
  if (!IsClass(hwnd, "Static") || !::IsWindowVisible(hwnd)) return TRUE;
  // The static control types are numbers under this mask, not separate flags, so the masked value
  // is compared whole.
  if ((::GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    box.icon = box.icon || ::SendMessageA(hwnd, STM_GETICON, 0, 0) != 0;
  } else if (box.text.empty()) {
    box.text = WindowText(hwnd);
  }
  return TRUE;
}

}  // namespace

std::string ShownBox::Describe() const {
  return "box \"" + caption + "\" \"" + text + "\"" + (icon ? " with an icon" : " without an icon");
}

std::optional<ShownBox> OpenBox() {
  HWND found = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
  if (!found) return std::nullopt;
  ShownBox box;
  box.hwnd = found;
  box.caption = WindowText(found);
  ::EnumChildWindows(found, ReadLabel, reinterpret_cast<LPARAM>(&box));
  return box;
}

std::string DescribeOpenBox() {
  const auto box = OpenBox();
  return box ? box->Describe() : "no box";
}

void PressOk() {
  // Posting only queues the command, so the caller returns before the box handles it and closes.
  if (const auto box = OpenBox()) ::PostMessageA(box->hwnd, WM_COMMAND, IDOK, 0);
}
