/*
 * Backs the status bar control with the common controls' status window, switched to simple mode so
 * that it shows one text across its width. The text is also kept in StatusBarNative, and
 * SimpleText() answers from there without asking the window.
 */
#include "ui/TStatusBar.h"
#include "ui/win32/Win32Native.h"

#include <commctrl.h>

namespace {

struct StatusBarNative final : TControl::Native {
  using Native::Native;
  std::string text;
};

// The form places the bar itself (alBottom), so the control neither sizes
// nor moves itself.
HWND CreateStatusBar(TForm* parent) {
  // Registers the status bar's window class, which must exist before the window is created.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&classes);
  const HWND hwnd = CreateControlWindow(parent, STATUSCLASSNAMEA, SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN);
  ::SendMessageA(hwnd, SB_SIMPLE, TRUE, 0);
  return hwnd;
}

StatusBarNative& Bar(const TStatusBar* bar) { return static_cast<StatusBarNative&>(bar->native()); }

}  // namespace

TStatusBar::TStatusBar(TForm* parent) : TControl(parent, std::make_unique<StatusBarNative>(CreateStatusBar(parent))) {}

std::string TStatusBar::SimpleText() const { return Bar(this).text; }

void TStatusBar::SetSimpleText(const std::string& text) {
  // SB_SIMPLEID addresses the simple-mode text; a part number would set text that this mode does
  // not show.
  Bar(this).text = text;
  ::SendMessageA(native().hwnd, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
}

bool TStatusBar::SizeGrip() const { return (::GetWindowLongPtrA(native().hwnd, GWL_STYLE) & SBARS_SIZEGRIP) != 0; }
