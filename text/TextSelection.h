// The caret and the selection in a TextBuffer, the moves a person makes with
// them and the edits at them. The text is the buffer's; the selection only
// holds places in it, byte offsets that never stand between the CR and the LF
// of a pair, and works over it the way a cursor works over a document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/TextBuffer.h"

class TextSelection {
 public:
  enum class Direction { Backward, Forward };
  enum class Motion {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
  };

  // Caret at the start, nothing selected. The text outlives the selection.
  explicit TextSelection(TextBuffer& text) : text_(text) {}

  std::size_t Caret() const { return caret_; }
  std::size_t Anchor() const { return anchor_; }
  std::size_t SelStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t SelEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  std::size_t SelLength() const { return SelEnd() - SelStart(); }
  bool HasSelection() const { return caret_ != anchor_; }
  std::string SelectedText() const;

  // `extend` keeps the anchor, so the selection runs from it to the caret.
  void SetCaret(std::size_t pos, bool extend = false);
  // Up, Down and the page motions keep aiming at the column the caret last
  // took by any other move.
  void Move(Motion motion, bool extend = false, std::size_t pageLines = 1);
  void SelectAll();
  // Selects the run of word bytes, or of blanks, at `pos`.
  void SelectWord(std::size_t pos);
  // After bytes were appended to the text: caret and selection keep their
  // places, but a place between a CR at the old end and an LF appended moves
  // past the LF.
  void Appended();

  // What an edit did: at `pos` it removed these bytes and put `inserted`
  // bytes in their place. Enough to take the edit back.
  struct Edit {
    std::size_t pos = 0;
    std::string removed;
    std::size_t inserted = 0;
  };

  // Typing and pasting: the bytes replace the selection, the caret follows them.
  Edit ReplaceSelection(std::string_view text);
  // Backspace and Delete: the selection, or one byte or CR LF before or after
  // the caret.
  Edit Delete(Direction direction);
  // Puts `text` in place of the bytes [pos, pos + count) and selects it.
  Edit ReplaceRange(std::size_t pos, std::size_t count, std::string_view text);

 private:
  std::size_t Snap(std::size_t pos) const;
  std::size_t PrevPos(std::size_t pos) const;
  std::size_t NextPos(std::size_t pos) const;
  std::size_t WordLeftOf(std::size_t pos) const;
  std::size_t WordRightOf(std::size_t pos) const;
  void Place(std::size_t caret, std::size_t anchor);

  TextBuffer& text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t column_ = 0;  // the column Up and Down aim at
};
