// The Win32 view of a TMemo: a window of its own class that paints only the
// lines in sight, and of a long line only the columns in sight, so its cost
// does not depend on the length of the text. Both scroll bars, no wrapping, a
// fixed-pitch font so that a byte is a column. Bytes show in the system's ANSI
// code page; control bytes other than the line breaks show as a box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/MemoCommands.h"
#include "ui/MemoViewLink.h"
#include "ui/RepaintPace.h"
#include "ui/win32/Win32Native.h"

class Win32MemoView final : public TControl::Native, public MemoViewLink {
 public:
  explicit Win32MemoView(HWND hwnd);
  ~Win32MemoView() override;

  void Attach(MemoModel* memo) override;
  void TextChanged() override;
  void CaretMoved() override;
  void ScrollCaret() override;

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void SetFontFromForm(HFONT formFont);
  // Changes from the model are shown by CatchUp, at the pace RepaintPace sets.
  // The window system's own merging of paints does not cap their rate under
  // a steady stream, so a timer does.
  void ScheduleCatchUp();
  void CatchUp();
  int FullRows() const;
  int FullColumns() const;
  void UpdateScrollBars();
  // Both return whether the view moved.
  bool ScrollTo(long long top, long long left);
  bool EnsureCaretVisible();
  void PlaceCaret() const;
  std::size_t PositionAt(int x, int y) const;
  void Paint();
  void PaintRun(HDC dc, std::string_view bytes, int x, int y, bool selected) const;
  void Scroll(int bar, WORD request);
  void Wheel(int delta);
  bool KeyDown(WPARAM key);
  void Char(unsigned char c);
  void Perform(const MemoCommand& command);
  void ContextMenu(int x, int y);
  std::string ClipboardText() const;
  void SetClipboardText(const std::string& bytes) const;

  MemoModel* memo_ = nullptr;
  HFONT font_ = nullptr;  // owned
  int charWidth_ = 1;
  int lineHeight_ = 1;
  std::size_t top_ = 0;   // the first line in sight
  std::size_t left_ = 0;  // the first column in sight
  int wheelRest_ = 0;
  bool hasCaret_ = false;
  enum class CatchUpDue { None, Posted, Timer };
  CatchUpDue catchUp_ = CatchUpDue::None;
  bool scrollCaretPending_ = false;
  RepaintPace pace_;
};
