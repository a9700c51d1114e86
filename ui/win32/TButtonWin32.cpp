/*
 * Backs the button control with a system BUTTON window, whose notifications the form passes to
 * Command().
 */
#include "ui/TButton.h"
#include "ui/win32/Win32Native.h"

namespace {

struct ButtonNative final : TControl::Native {
  using Native::Native;
  void Command(WORD code) override {
    // The form also sends BN_CLICKED for Enter on the focused button, so mouse and keyboard both
    // end in Click().
    if (code == BN_CLICKED) static_cast<TButton*>(control)->Click();
  }
};

}  // namespace

TButton::TButton(TForm* parent)
    : TControl(parent,
               std::make_unique<ButtonNative>(CreateControlWindow(parent, "BUTTON", WS_TABSTOP | BS_PUSHBUTTON))) {}

std::string TButton::Caption() const { return WindowText(native().hwnd); }

void TButton::SetCaption(const std::string& caption) { ::SetWindowTextA(native().hwnd, caption.c_str()); }
