/*
 * Wraps the system's push button: a click reported as BN_CLICKED and one made by Click take the
 * same path through Command to the OnClick handler, while the caption is kept by the window alone.
 */
#include "ui/TApplication.h"
#include "ui/TButton.h"
#include "ui/win32/Win32Native.h"

namespace {

struct ButtonNative final : TControl::Native {
  using Native::Native;
  void Command(WORD code) override {
    if (code != BN_CLICKED) return;
    auto* button = static_cast<TButton*>(control);
    Application->Dispatch([button] {
      if (button->OnClick) button->OnClick(button);
    });
  }
};

}  // namespace

TButton::TButton(TForm* parent)
    : TControl(parent, std::make_unique<ButtonNative>(CreateControlWindow(parent, "BUTTON", WS_TABSTOP | BS_PUSHBUTTON))) {}

std::string TButton::Caption() const {
  const HWND hwnd = native().hwnd;
  // One more than the length, for the NUL GetWindowTextA writes; the resize drops it.
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void TButton::SetCaption(const std::string& caption) { ::SetWindowTextA(native().hwnd, caption.c_str()); }

void TButton::Click() { native().Command(BN_CLICKED); }
