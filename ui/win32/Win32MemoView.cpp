#include "ui/win32/Win32MemoView.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "text/Cp1252.h"
#include "ui/MemoCommands.h"
#include "ui/MemoPaint.h"
#include "ui/MemoRow.h"
#include "ui/TMemo.h"

namespace {

constexpr char kClassName[] = "OmviMemo";
constexpr UINT_PTR kCatchUpTimer = 1;
constexpr UINT kCatchUpMessage = WM_APP;
// Between the frame and the first column.
constexpr int kMargin = 2;

// Scroll bars count in int, so a larger number is held at INT_MAX instead of turning negative.
int ToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// The sign bit means down, as of the message being handled rather than of this instant.
bool Held(int key) { return ::GetKeyState(key) < 0; }

// Messages sent during the window's creation find no Native yet and get the default handling. The
// cast needs every window of this class to belong to a Win32MemoView.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (TControl::Native* native = ControlOf(hwnd))
    return static_cast<Win32MemoView*>(native)->Message(message, wParam, lParam);
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterClassOnce() {
  // Runs at the first memo only; a failure is remembered, so later calls throw too.
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = MemoProc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = kClassName;
    return ::RegisterClassExA(&wc) != 0;
  }();
  if (!registered) throw std::runtime_error("Cannot register the text area window class");
}

HWND CreateMemoWindow(TForm* parent) {
  RegisterClassOnce();
  return CreateControlWindow(parent, kClassName, WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE);
}

}  // namespace

// TControl has to be initialized before MemoModel, because native() hands out the view TControl
// has just been given.
TMemo::TMemo(TForm* parent)
    : TControl(parent, std::make_unique<Win32MemoView>(CreateMemoWindow(parent))),
      MemoModel(static_cast<Win32MemoView&>(native())) {}

Win32MemoView::Win32MemoView(HWND hwnd) : Native(hwnd) {
  SetFontFromForm(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
  UpdateScrollBars();
}

Win32MemoView::~Win32MemoView() {
  if (font_) ::DeleteObject(font_);
}

void Win32MemoView::Attach(MemoModel* memo) {
  memo_ = memo;
  top_ = 0;
  left_ = 0;
  TextChanged();
}

void Win32MemoView::TextChanged() { ScheduleCatchUp(); }

void Win32MemoView::CaretMoved() { ScheduleCatchUp(); }

void Win32MemoView::ScrollCaret() {
  // Only a note: the scrolling waits for CatchUp, when a run of changes has left the caret in its
  // final place.
  scrollCaretPending_ = true;
  ScheduleCatchUp();
}

// The model stays exact at every change; the view follows within the pace,
// so that every change of one handler, and of a burst, costs one repaint.
// After a quiet spell the catch-up is a posted message, taken as soon as the
// handler that made the change returns, while the thread is awake anyway;
// only a catch-up that must wait takes a timer.
void Win32MemoView::ScheduleCatchUp() {
  // One pending catch-up serves all changes made before it runs, since it reads the model as it
  // then stands.
  if (catchUp_ != CatchUpDue::None) return;
  const auto delay = pace_.Delay(RepaintPace::Clock::now()).count();
  // If the post fails, a timer is tried even without a delay, raised to USER_TIMER_MINIMUM; if
  // that fails too, the catch-up runs at once, so the change still shows.
  if (delay == 0 && ::PostMessageA(hwnd, kCatchUpMessage, 0, 0)) {
    catchUp_ = CatchUpDue::Posted;
  } else if (::SetTimer(hwnd, kCatchUpTimer, static_cast<UINT>(std::max<long long>(delay, USER_TIMER_MINIMUM)),
                        nullptr)) {
    catchUp_ = CatchUpDue::Timer;
  } else {
    CatchUp();
  }
}

void Win32MemoView::CatchUp() {
  // A window timer repeats until it is killed.
  if (catchUp_ == CatchUpDue::Timer) ::KillTimer(hwnd, kCatchUpTimer);
  // Cleared before the work, so that a change from here on can schedule again.
  catchUp_ = CatchUpDue::None;
  pace_.CaughtUp(RepaintPace::Clock::now());
  const bool scrolled = scrollCaretPending_ && EnsureCaretVisible();
  // A scroll has already set the bars. Without one the text may still have grown or shrunk, and a
  // shorter text can pull the origin back.
  if (!scrolled) UpdateScrollBars();
  ::InvalidateRect(hwnd, nullptr, FALSE);
  // Comes after the bars, whose update may move the origin.
  PlaceCaret();
}

// The form's font gives the size; the face is a fixed-pitch one.
void Win32MemoView::SetFontFromForm(HFONT formFont) {
  LOGFONTA form{};
  if (!formFont || ::GetObjectA(formFont, sizeof form, &form) == 0) return;
  const HFONT font =
      ::CreateFontA(form.lfHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
  if (!font) return;
  if (font_) ::DeleteObject(font_);
  font_ = font;
  const HDC dc = ::GetDC(hwnd);
  const HGDIOBJ before = ::SelectObject(dc, font_);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  ::SelectObject(dc, before);
  ::ReleaseDC(hwnd, dc);
  charWidth_ = std::max<int>(1, metrics.tmAveCharWidth);
  lineHeight_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  if (hasCaret_) {
    ::DestroyCaret();
    ::CreateCaret(hwnd, nullptr, 1, lineHeight_);
    ::ShowCaret(hwnd);
  }
}

int Win32MemoView::FullRows() const {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  // Whole rows only: a height of 100 with lines of 16 gives 6. A tiny window still counts as one
  // row, so paging moves.
  return std::max(1, static_cast<int>(client.bottom) / lineHeight_);
}

int Win32MemoView::FullColumns() const {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  return std::max(1, (static_cast<int>(client.right) - kMargin) / charWidth_);
}

// The bars stay in place, disabled when everything is in sight, so the client
// area keeps its size whatever the text.
void Win32MemoView::UpdateScrollBars() {
  const std::size_t lines = memo_ ? memo_->Buffer().LineCount() : 1;
  // One column more than the longest line, for the caret at its end.
  const std::size_t width = memo_ ? memo_->Buffer().LongestLine() + 1 : 1;
  const auto rows = static_cast<std::size_t>(FullRows());
  const auto columns = static_cast<std::size_t>(FullColumns());
  // The origin stops where the last page is full: 100 lines in 30 rows allow a top of 70 at most,
  // and a text that fits forces 0.
  top_ = std::min(top_, lines > rows ? lines - rows : 0);
  left_ = std::min(left_, width > columns ? width - columns : 0);

  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  // nMax is inclusive: 100 lines give 99, and a page of 30 lets the thumb reach 99 - 29 = 70, the
  // same limit as top_ has.
  bar.nMax = ToInt(lines - 1);
  bar.nPage = static_cast<UINT>(rows);
  bar.nPos = ToInt(top_);
  ::SetScrollInfo(hwnd, SB_VERT, &bar, TRUE);
  bar.nMax = ToInt(width - 1);
  bar.nPage = static_cast<UINT>(columns);
  bar.nPos = ToInt(left_);
  ::SetScrollInfo(hwnd, SB_HORZ, &bar, TRUE);
}

bool Win32MemoView::ScrollTo(long long top, long long left) {
  // Callers may ask for places outside the text: negatives become 0 here, and UpdateScrollBars
  // pulls back what lies past the end.
  const std::size_t newTop = static_cast<std::size_t>(std::max(0LL, top));
  const std::size_t newLeft = static_cast<std::size_t>(std::max(0LL, left));
  if (newTop == top_ && newLeft == left_) return false;
  top_ = newTop;
  left_ = newLeft;
  UpdateScrollBars();
  ::InvalidateRect(hwnd, nullptr, FALSE);
  PlaceCaret();
  return true;
}

bool Win32MemoView::EnsureCaretVisible() {
  scrollCaretPending_ = false;
  if (!memo_) return false;
  const MemoCell origin =
      OriginShowingCaret(memo_->Buffer(), memo_->Selection(), {top_, left_}, static_cast<std::size_t>(FullRows()),
                         static_cast<std::size_t>(FullColumns()));
  const bool scrolled = ScrollTo(static_cast<long long>(origin.line), static_cast<long long>(origin.column));
  PlaceCaret();
  return scrolled;
}

// A caret out of sight is put beyond the client area, where it does not show.
void Win32MemoView::PlaceCaret() const {
  if (!hasCaret_ || !memo_) return;
  const MemoCell caret = CaretCell(memo_->Buffer(), memo_->Selection());
  const long long row = static_cast<long long>(caret.line) - static_cast<long long>(top_);
  const long long column = static_cast<long long>(caret.column) - static_cast<long long>(left_);
  const long long x = std::clamp<long long>(kMargin + column * charWidth_, -100000, 100000);
  const long long y = std::clamp<long long>(row * lineHeight_, -100000, 100000);
  ::SetCaretPos(static_cast<int>(x), static_cast<int>(y));
}

std::size_t Win32MemoView::PositionAt(int x, int y) const {
  // Taking off the margin mirrors x() in Paint, so a click lands on the column drawn there. The
  // callers check memo_ first.
  return PositionAtPoint(memo_->Buffer(), {top_, left_}, x - kMargin, y, charWidth_, lineHeight_);
}

// Each byte gets one cell of the fixed pitch, whatever the font makes of it.
void Win32MemoView::PaintRun(HDC dc, std::string_view bytes, int x, int y, bool selected) const {
  if (bytes.empty()) return;
  // A copy whose control bytes become blanks; bytes itself still tells where the boxes go.
  std::string text(bytes);
  bool marks = false;
  for (char& c : text) {
    if (Cp1252IsControl(static_cast<unsigned char>(c))) {
      c = ' ';
      marks = true;
    }
  }
  const COLORREF ink = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  ::SetTextColor(dc, ink);
  ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const std::vector<INT> advances(text.size(), charWidth_);
  const RECT cells{x, y, x + static_cast<int>(text.size()) * charWidth_, y + lineHeight_};
  ::ExtTextOutA(dc, x, y, ETO_OPAQUE, &cells, text.data(), static_cast<UINT>(text.size()), advances.data());
  if (!marks) return;
  const HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  const HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::SetDCPenColor(dc, ink);
  const int inset = lineHeight_ / 6;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!Cp1252IsControl(static_cast<unsigned char>(bytes[i]))) continue;
    const int cell = x + static_cast<int>(i) * charWidth_;
    ::Rectangle(dc, cell + 1, y + inset, cell + charWidth_ - 1, y + lineHeight_ - inset);
  }
  ::SelectObject(dc, brush);
  ::SelectObject(dc, pen);
}

void Win32MemoView::Paint() {
  PAINTSTRUCT ps;
  const HDC dc = ::BeginPaint(hwnd, &ps);
  ::FillRect(dc, &ps.rcPaint, ::GetSysColorBrush(COLOR_WINDOW));
  if (memo_) {
    const HGDIOBJ before = ::SelectObject(dc, font_);
    const MemoPaintArea area{{top_, left_},
                             static_cast<std::size_t>(FullColumns()),
                             lineHeight_,
                             static_cast<int>(ps.rcPaint.top),
                             static_cast<int>(ps.rcPaint.bottom)};
    PaintRows(memo_->Buffer(), memo_->Selection(), area,
              [&](int row, std::size_t column, std::string_view bytes, bool selected) {
                PaintRun(dc, bytes, kMargin + static_cast<int>(column) * charWidth_, row * lineHeight_, selected);
              });
    ::SelectObject(dc, before);
  }
  ::EndPaint(hwnd, &ps);
}

void Win32MemoView::Scroll(int bar, WORD request) {
  const bool vertical = bar == SB_VERT;
  const long long position = static_cast<long long>(vertical ? top_ : left_);
  const long long page = vertical ? FullRows() : FullColumns();
  long long target = position;
  switch (request) {
    case SB_LINEUP: target = position - 1; break;
    case SB_LINEDOWN: target = position + 1; break;
    case SB_PAGEUP: target = position - page; break;
    case SB_PAGEDOWN: target = position + page; break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = LLONG_MAX / 2; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      // The message carries only 16 bits of the position; this gives all of it, for texts beyond
      // 65535 lines.
      info.fMask = SIF_TRACKPOS;
      ::GetScrollInfo(hwnd, bar, &info);
      target = info.nTrackPos;
      break;
    }
    default: return;
  }
  if (vertical) ScrollTo(target, static_cast<long long>(left_));
  else ScrollTo(static_cast<long long>(top_), target);
}

void Win32MemoView::Wheel(int delta) {
  UINT lines = 3;
  ::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const long long step = lines == WHEEL_PAGESCROLL ? FullRows() : static_cast<long long>(lines);
  // Fine wheels send parts of a notch, which add up: after three deltas of 50 the sum is 150, one
  // notch scrolls and 30 remain.
  wheelRest_ += delta;
  const int notches = wheelRest_ / WHEEL_DELTA;
  wheelRest_ %= WHEEL_DELTA;
  // A positive delta means towards earlier lines, hence the minus.
  if (notches != 0) ScrollTo(static_cast<long long>(top_) - notches * step, static_cast<long long>(left_));
}

namespace {

// Enter and Backspace come as characters.
std::optional<MemoKey> KeyOf(WPARAM key) {
  switch (key) {
    case VK_LEFT: return MemoKey::Left;
    case VK_RIGHT: return MemoKey::Right;
    case VK_UP: return MemoKey::Up;
    case VK_DOWN: return MemoKey::Down;
    case VK_HOME: return MemoKey::Home;
    case VK_END: return MemoKey::End;
    case VK_PRIOR: return MemoKey::PageUp;
    case VK_NEXT: return MemoKey::PageDown;
    case VK_DELETE: return MemoKey::Delete;
    case VK_INSERT: return MemoKey::Insert;
    case 'A': return MemoKey::A;
    case 'C': return MemoKey::C;
    case 'V': return MemoKey::V;
    case 'X': return MemoKey::X;
    case 'Z': return MemoKey::Z;
    default: return std::nullopt;
  }
}

}  // namespace

void Win32MemoView::Perform(const MemoCommand& command) {
  const MemoOutcome outcome =
      RunCommand(*memo_, command, static_cast<std::size_t>(FullRows()), [this] { return ClipboardText(); });
  if (outcome.beep) ::MessageBeep(MB_OK);
  if (outcome.clipboard) SetClipboardText(*outcome.clipboard);
  if (outcome.scrollLines != 0)
    ScrollTo(static_cast<long long>(top_) + outcome.scrollLines, static_cast<long long>(left_));
  if (outcome.showCaret) EnsureCaretVisible();
}

// True when the key was the text area's to handle.
bool Win32MemoView::KeyDown(WPARAM key) {
  const std::optional<MemoKey> memoKey = KeyOf(key);
  // Ctrl with Alt is AltGr, which types characters.
  const auto command =
      memoKey ? CommandForKey(*memoKey, Held(VK_SHIFT), Held(VK_CONTROL) && !Held(VK_MENU)) : std::nullopt;
  if (!command) return false;
  Perform(*command);
  return true;
}

// The characters of an ANSI window are bytes of the system's code page. The
// control characters of Ctrl with a letter are left alone but for the two
// that stand for Enter and Backspace.
void Win32MemoView::Char(unsigned char c) {
  // Ctrl+Enter arrives as '\n'. The dereferences count on CommandForKey having a command for plain
  // Enter and Backspace.
  if (c == '\r' || c == '\n') {
    Perform(*CommandForKey(MemoKey::Enter, false, false));
  } else if (c == '\b') {
    Perform(*CommandForKey(MemoKey::Backspace, false, false));
  } else if (c >= 0x20 && c != 0x7F) {
    Perform(Typed(std::string(1, static_cast<char>(c))));
  }
}

// The standard edit control's menu. From the keyboard (Shift+F10, the menu
// key) the point is -1, -1: the menu opens at the caret.
void Win32MemoView::ContextMenu(int x, int y) {
  using Kind = MemoCommand::Kind;
  POINT at{x, y};
  if (x == -1 && y == -1) {
    ::GetCaretPos(&at);
    ::ClientToScreen(hwnd, &at);
  }
  const bool clipboardHasText = ::IsClipboardFormatAvailable(CF_TEXT) != 0;
  const std::pair<const char*, Kind> entries[] = {
      {"Undo", Kind::Undo},   {nullptr, Kind::Undo},    {"Cut", Kind::Cut},    {"Copy", Kind::Copy},
      {"Paste", Kind::Paste}, {"Delete", Kind::Delete}, {nullptr, Kind::Undo}, {"Select All", Kind::SelectAll},
  };
  const HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  UINT id = 0;
  for (const auto& [caption, kind] : entries) {
    ++id;
    if (!caption) {
      ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const UINT state = CommandEnabled(*memo_, kind, clipboardHasText) ? MF_ENABLED : MF_GRAYED;
    ::AppendMenuA(menu, MF_STRING | state, id, caption);
  }
  const UINT chosen =
      static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
  ::DestroyMenu(menu);
  // The menu runs a message loop of its own, in which the model may have gone.
  if (chosen == 0 || chosen > std::size(entries) || !memo_) return;
  Perform(MemoCommand{entries[chosen - 1].second, {}, false, {}});
}

// What another program put on the clipboard as text, up to its NUL.
std::string Win32MemoView::ClipboardText() const {
  if (!::IsClipboardFormatAvailable(CF_TEXT) || !::OpenClipboard(hwnd)) return {};
  std::string text;
  if (const HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const auto* bytes = static_cast<const char*>(::GlobalLock(data))) {
      // GlobalSize bounds the search, as the block need not hold a NUL.
      text.assign(bytes, ::strnlen(bytes, ::GlobalSize(data)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

void Win32MemoView::SetClipboardText(const std::string& bytes) const {
  // The clipboard takes movable memory; the extra byte is the NUL that ends CF_TEXT.
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
  if (!memory) return;
  char* target = static_cast<char*>(::GlobalLock(memory));
  std::memcpy(target, bytes.c_str(), bytes.size() + 1);
  ::GlobalUnlock(memory);
  if (::OpenClipboard(hwnd)) {
    ::EmptyClipboard();
    // Once this succeeds the block belongs to the system and must not be freed here; a failure
    // goes on to GlobalFree.
    if (::SetClipboardData(CF_TEXT, memory)) {
      ::CloseClipboard();
      return;
    }
    ::CloseClipboard();
  }
  ::GlobalFree(memory);
}

LRESULT Win32MemoView::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto x = static_cast<short>(LOWORD(lParam));
  const auto y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      UpdateScrollBars();
      ::InvalidateRect(hwnd, nullptr, FALSE);
      PlaceCaret();
      return 0;
    case WM_SETFONT:
      SetFontFromForm(reinterpret_cast<HFONT>(wParam));
      CatchUp();
      return 0;
    case WM_TIMER:
      if (wParam != kCatchUpTimer) break;
      CatchUp();
      return 0;
    case kCatchUpMessage:
      // One posted before an earlier catch-up took its changes finds nothing to do.
      if (catchUp_ == CatchUpDue::Posted) CatchUp();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_VSCROLL:
    case WM_HSCROLL: Scroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: Wheel(GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    case WM_SETFOCUS:
      ::CreateCaret(hwnd, nullptr, 1, lineHeight_);
      hasCaret_ = true;
      PlaceCaret();
      ::ShowCaret(hwnd);
      return 0;
    case WM_KILLFOCUS:
      hasCaret_ = false;
      ::DestroyCaret();
      return 0;
    // Tab leaves the text area for the next control; Enter stays in it.
    case WM_GETDLGCODE: {
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      const bool enter = msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (enter ? DLGC_WANTMESSAGE : 0);
    }
    case WM_KEYDOWN:
      if (memo_ && KeyDown(wParam)) return 0;
      break;
    case WM_CHAR:
      if (memo_) Char(static_cast<unsigned char>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      ::SetFocus(hwnd);
      if (!memo_) return 0;
      ::SetCapture(hwnd);
      memo_->SetCaret(PositionAt(x, y), (wParam & MK_SHIFT) != 0);
      EnsureCaretVisible();
      return 0;
    case WM_MOUSEMOVE:
      if (memo_ && (wParam & MK_LBUTTON) && ::GetCapture() == hwnd) {
        memo_->SetCaret(PositionAt(x, y), true);
        EnsureCaretVisible();
      }
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() == hwnd) ::ReleaseCapture();
      return 0;
    case WM_LBUTTONDBLCLK:
      if (memo_) {
        memo_->SelectWord(PositionAt(x, y));
        EnsureCaretVisible();
      }
      return 0;
    case WM_CONTEXTMENU:
      if (memo_) ContextMenu(x, y);
      return 0;
    default: break;
  }
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}
