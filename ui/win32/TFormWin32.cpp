/*
 * Gives a form a top-level window with its own window class. The window's user data holds the
 * TForm pointer, through which FormProc turns messages into calls on the form: a new size realigns
 * the controls, a command goes to the control it came from, and a close request is put to
 * CloseQuery(). While that pointer is not set, during creation and destruction, messages get the
 * system's default handling. The form's Native also keeps the last focused control and owns the
 * font its controls share.
 */
#include <stdexcept>
#include <string>

#include "ui/TApplication.h"
#include "ui/TControl.h"
#include "ui/win32/Win32Native.h"

namespace {

constexpr char kClassName[] = "OmviForm";
// WS_CLIPCHILDREN keeps the form's background from being painted over its controls, which would
// make them flicker.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

TForm* FormOf(HWND hwnd) { return reinterpret_cast<TForm*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// The focus goes back to the control that had it, or to the first tab stop.
void FocusControl(TForm* form) {
  const HWND hwnd = form->native().hwnd;
  HWND target = form->native().lastFocus;
  // The remembered window may since have been destroyed, hidden or disabled; IsChild also fails
  // for a window that no longer exists.
  if (!target || !::IsChild(hwnd, target) || !::IsWindowVisible(target) || !::IsWindowEnabled(target)) {
    TControl* first = form->ActiveControl();
    target = first ? first->native().hwnd : nullptr;
  }
  if (target) ::SetFocus(target);
}

// A case that returns has dealt with the message; one that breaks leaves it to the default
// procedure.
LRESULT FormMessage(TForm* form, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: form->AlignControls(); return 0;
    case WM_COMMAND: {
      // Enter on a focused button arrives as IDOK from the keyboard handling.
      HWND from = reinterpret_cast<HWND>(lParam);
      WORD code = HIWORD(wParam);
      // Such a command names no window, so the focused one stands in as the sender. Escape arrives
      // the same way as IDCANCEL; it has no sender either and is dropped below.
      if (!from && LOWORD(wParam) == IDOK) {
        from = ::GetFocus();
        code = BN_CLICKED;
      }
      if (from && ::IsChild(hwnd, from))
        if (TControl::Native* control = ControlOf(from)) control->Command(code);
      return 0;
    }
    // Dialogs handle this message themselves, but a plain window has to move the focus on its own.
    // With a nonzero low word in lParam, wParam is the window to focus; otherwise a nonzero wParam
    // means the previous tab stop and zero the next.
    case WM_NEXTDLGCTL: {
      const HWND target =
          LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : ::GetNextDlgTabItem(hwnd, ::GetFocus(), wParam != 0);
      if (target) ::SetFocus(target);
      return 0;
    }
    // Leaving the form records the focused control, and coming back restores it, unless the form
    // is minimized (nonzero high word). The default procedure is bypassed because it would give
    // the focus to the form window itself.
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(hwnd, focus)) form->native().lastFocus = focus;
      } else if (!HIWORD(wParam)) {
        FocusControl(form);
      }
      return 0;
    case WM_SETFOCUS: FocusControl(form); return 0;
    case WM_SETCURSOR:
      if (!ApplicationBusy()) break;
      ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
      // TRUE ends the handling; otherwise the window under the pointer would set its own cursor
      // again. Controls ask their parent first, so this covers them too, unless they handle the
      // message themselves.
      return TRUE;
    case WM_CLOSE:
      // Hidden, not destroyed as the default procedure would do: the handle must stay valid until
      // ~TForm.
      if (form->CloseQuery()) ::ShowWindow(hwnd, SW_HIDE);
      return 0;
    // A session that ends closes the window as the close box does, and may
    // end once the program is on its way out.
    case WM_QUERYENDSESSION: form->CloseQuery(); return Application->Terminated() ? TRUE : FALSE;
    default: break;
  }
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (TForm* form = FormOf(hwnd)) return FormMessage(form, hwnd, message, wParam, lParam);
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterClassOnce() {
  // The static runs the registration once, however many forms are made; if it failed, each later
  // form throws as well.
  static const bool registered = [] {
    const HINSTANCE instance = ModuleInstance();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconA(instance, "MAINICON");
    wc.hIconSm = static_cast<HICON>(::LoadImageA(instance, "MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // The system expects a colour index plus one here, so that index 0 differs from no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return ::RegisterClassExA(&wc) != 0;
  }();
  if (!registered) throw std::runtime_error("Cannot register the form window class");
}

RECT WindowRect(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

RECT ClientRect(HWND hwnd) {
  RECT r{};
  ::GetClientRect(hwnd, &r);
  return r;
}

}  // namespace

TForm::Native::~Native() {
  // Runs after ~TForm's body has destroyed the window and its children, so no window still draws
  // with the font.
  if (font) ::DeleteObject(font);
}

TForm::TForm() : native_(std::make_unique<Native>()) {
  RegisterClassOnce();
  // Without WS_VISIBLE in the style the window stays hidden until Show().
  native_->hwnd = ::CreateWindowExA(0, kClassName, "", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, nullptr, nullptr, ModuleInstance(), nullptr);
  if (!native_->hwnd) throw std::runtime_error("Cannot create the form window");
  ::SetWindowLongPtrA(native_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TForm::~TForm() {
  ::SetWindowLongPtrA(native_->hwnd, GWLP_USERDATA, 0);
  ::DestroyWindow(native_->hwnd);
}

std::string TForm::Caption() const { return WindowText(native_->hwnd); }

void TForm::SetCaption(const std::string& caption) { ::SetWindowTextA(native_->hwnd, caption.c_str()); }

int TForm::Left() const { return WindowRect(native_->hwnd).left; }
int TForm::Top() const { return WindowRect(native_->hwnd).top; }
int TForm::Width() const {
  const RECT r = WindowRect(native_->hwnd);
  return r.right - r.left;
}
int TForm::Height() const {
  const RECT r = WindowRect(native_->hwnd);
  return r.bottom - r.top;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  ::SetWindowPos(native_->hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A client rectangle starts at (0, 0), so its right and bottom edges are the width and height.
int TForm::ClientWidth() const { return ClientRect(native_->hwnd).right; }
int TForm::ClientHeight() const { return ClientRect(native_->hwnd).bottom; }

void TForm::SetClientSize(int width, int height) {
  // The wanted client area grows by the frame. If the frame took 8 pixels at the sides and bottom
  // and 31 at the top, 300 x 200 would become (-8, -31)-(308, 208), an outer size of 316 x 239.
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrA(native_->hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrA(native_->hwnd, GWL_EXSTYLE)));
  ::SetWindowPos(native_->hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetFont(const std::string& name, int points) {
  const HDC screen = ::GetDC(nullptr);
  // Points are 1/72 inch: 10 points at 96 dots per inch give 960 / 72, rounded to 13. The minus
  // sign asks for that character height rather than a line cell's height.
  const int height = -::MulDiv(points, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
  ::ReleaseDC(nullptr, screen);
  const HFONT font = ::CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name.c_str());
  // On failure the form and its controls keep the font they had.
  if (!font) return;
  for (TControl* control : Controls())
    ::SendMessageA(control->native().hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Only now, when the controls have switched to the new font, may the old one go.
  if (native_->font) ::DeleteObject(native_->font);
  native_->font = font;
}

bool TForm::Visible() const { return ::IsWindowVisible(native_->hwnd) != 0; }

void TForm::Show() {
  ::ShowWindow(native_->hwnd, SW_SHOW);
  ::UpdateWindow(native_->hwnd);
  ::SetForegroundWindow(native_->hwnd);
  if (TControl* first = ActiveControl()) first->SetFocus();
}

// Sent, not posted, so CloseQuery() has answered by the time this returns.
void TForm::Close() { ::SendMessageA(native_->hwnd, WM_CLOSE, 0, 0); }
