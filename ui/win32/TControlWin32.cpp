/*
 * Holds what the Win32 controls share: creating a child window, tying it to its TControl, and
 * reading or changing its place, focus and tab order. Each control window's user data points to
 * its TControl::Native, which is how the form finds the control behind a notification.
 */
#include <stdexcept>
#include <string>

#include "ui/win32/Win32Native.h"

HWND CreateControlWindow(TForm* parent, const char* windowClass, DWORD style, DWORD exStyle) {
  // Ids stay clear of IDOK and IDCANCEL, which the keyboard handling sends.
  static int nextId = 100;
  // Created with no size, so nothing shows until SetBounds() gives it one.
  const HWND hwnd =
      ::CreateWindowExA(exStyle, windowClass, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent->native().hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), ModuleInstance(), nullptr);
  if (!hwnd) throw std::runtime_error(std::string("Cannot create a window of class ") + windowClass);
  return hwnd;
}

std::string WindowText(HWND window) {
  // One more byte for the terminating null: for "Open" the length is 4, the buffer 5, and the 4
  // characters copied set the final size.
  std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

TControl::Native* ControlOf(HWND window) {
  // Null for a window whose user data was not set or has been cleared. Not for a form's window,
  // whose user data is a TForm pointer.
  return reinterpret_cast<TControl::Native*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

TControl::TControl(TForm* parent, std::unique_ptr<Native> native) : parent_(parent), native_(std::move(native)) {
  native_->control = this;
  ::SetWindowLongPtrA(native_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native_.get()));
  // SetFont() on the form reaches only the controls that exist then; one made later picks up the
  // font here.
  if (const HFONT font = parent_->native().font)
    ::SendMessageA(native_->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  parent_->AddControl(this);
}

TControl::~TControl() {
  // The list entry and the pointer go before the window, so that notifications sent while it is
  // being destroyed find no control.
  parent_->RemoveControl(this);
  ::SetWindowLongPtrA(native_->hwnd, GWLP_USERDATA, 0);
  ::DestroyWindow(native_->hwnd);
}

namespace {

// Place and size in the client area of the parent.
RECT PlaceInParent(HWND hwnd) {
  // The screen rectangle is mapped as two points. With the parent's client area starting at (100,
  // 80), a window at (110, 100)-(185, 125) becomes (10, 20)-(85, 45): left 10, top 20, width 75,
  // height 25.
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

int TControl::Left() const { return PlaceInParent(native_->hwnd).left; }
int TControl::Top() const { return PlaceInParent(native_->hwnd).top; }
int TControl::Width() const {
  const RECT r = PlaceInParent(native_->hwnd);
  return r.right - r.left;
}
int TControl::Height() const {
  const RECT r = PlaceInParent(native_->hwnd);
  return r.bottom - r.top;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  ::MoveWindow(native_->hwnd, left, top, width, height, TRUE);
}

// The keyboard moves between tab stops in the order of the windows, so the
// tab order is made the windows' order.
void TControl::SetTabOrder(int order) {
  tabOrder_ = order;
  const auto stops = parent_->TabStops();
  // Each stop goes directly behind the one before it: for A, B, C, B is put after A, then C after
  // B. The first stop stays where it is.
  for (std::size_t i = 1; i < stops.size(); ++i)
    ::SetWindowPos(stops[i]->native().hwnd, stops[i - 1]->native().hwnd, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TControl::TabStop() const { return (::GetWindowLongPtrA(native_->hwnd, GWL_STYLE) & WS_TABSTOP) != 0; }

bool TControl::Focused() const { return ::GetFocus() == native_->hwnd; }

void TControl::SetFocus() { ::SetFocus(native_->hwnd); }
