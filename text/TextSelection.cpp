/*
 * Moves the caret and the anchor through the text by byte, word, line or page, and selects runs of
 * like bytes. Places given from outside pass through Snap, while the Left, Right and word steps
 * start from a place already snapped and cross a CR LF whole. Moves other than the vertical ones
 * end in Place, which also stores the column that later vertical moves aim at.
 */
#include "text/TextSelection.h"

#include <algorithm>

namespace {

enum class ByteKind { Word, Blank, Break };

// Judges single bytes: whatever is no break, space or tab counts as Word, punctuation and the
// bytes of a multi-byte character included.
ByteKind KindOf(char c) {
  if (c == '\r' || c == '\n') return ByteKind::Break;
  if (c == ' ' || c == '\t') return ByteKind::Blank;
  return ByteKind::Word;
}

}  // namespace

std::string TextSelection::SelectedText() const { return text_.Bytes(SelStart(), SelLength()); }

// Clamps first, so that At is not asked for a byte past the end. In "a\r\nb" a pos of 2 becomes 3,
// while 1 and 3 stay.
std::size_t TextSelection::Snap(std::size_t pos) const {
  pos = std::min(pos, text_.Size());
  if (pos > 0 && pos < text_.Size() && text_.At(pos - 1) == '\r' && text_.At(pos) == '\n') ++pos;
  return pos;
}

std::size_t TextSelection::PrevPos(std::size_t pos) const {
  if (pos == 0) return 0;
  if (pos >= 2 && text_.At(pos - 1) == '\n' && text_.At(pos - 2) == '\r') return pos - 2;
  return pos - 1;
}

std::size_t TextSelection::NextPos(std::size_t pos) const {
  const std::size_t size = text_.Size();
  if (pos >= size) return size;
  if (text_.At(pos) == '\r' && pos + 1 < size && text_.At(pos + 1) == '\n') return pos + 2;
  return pos + 1;
}

// In "ab  cd" from 4 it passes the blanks back to 2, then the word to 0. A break just before pos
// is a step of its own, and both loops stop at one.
std::size_t TextSelection::WordLeftOf(std::size_t pos) const {
  if (pos == 0) return 0;
  if (KindOf(text_.At(pos - 1)) == ByteKind::Break) return PrevPos(pos);
  while (pos > 0 && KindOf(text_.At(pos - 1)) == ByteKind::Blank) --pos;
  while (pos > 0 && KindOf(text_.At(pos - 1)) == ByteKind::Word) --pos;
  return pos;
}

std::size_t TextSelection::WordRightOf(std::size_t pos) const {
  const std::size_t size = text_.Size();
  if (pos >= size) return size;
  const ByteKind kind = KindOf(text_.At(pos));
  if (kind == ByteKind::Break) return NextPos(pos);
  while (pos < size && KindOf(text_.At(pos)) == kind) ++pos;
  while (pos < size && KindOf(text_.At(pos)) == ByteKind::Blank) ++pos;
  return pos;
}

void TextSelection::Place(std::size_t caret, std::size_t anchor) {
  caret_ = caret;
  anchor_ = anchor;
  column_ = text_.Column(caret);
}

void TextSelection::SetCaret(std::size_t pos, bool extend) {
  pos = Snap(pos);
  Place(pos, extend ? anchor_ : pos);
}

void TextSelection::Move(Motion motion, bool extend, std::size_t pageLines) {
  const std::size_t line = text_.LineOf(caret_);
  const std::size_t lastLine = text_.LineCount() - 1;
  std::size_t target = line;
  switch (motion) {
    case Motion::Up: target = line > 0 ? line - 1 : 0; break;
    case Motion::Down: target = std::min(line + 1, lastLine); break;
    case Motion::PageUp: target = line > pageLines ? line - pageLines : 0; break;
    case Motion::PageDown: target = std::min(line + pageLines, lastLine); break;
    default: {
      std::size_t pos = caret_;
      switch (motion) {
        case Motion::Left: pos = HasSelection() && !extend ? SelStart() : PrevPos(caret_); break;
        case Motion::Right: pos = HasSelection() && !extend ? SelEnd() : NextPos(caret_); break;
        case Motion::WordLeft: pos = WordLeftOf(caret_); break;
        case Motion::WordRight: pos = WordRightOf(caret_); break;
        case Motion::LineStart: pos = text_.LineStart(line); break;
        case Motion::LineEnd: pos = text_.LineStart(line) + text_.LineLength(line); break;
        case Motion::TextStart: pos = 0; break;
        default: pos = text_.Size(); break;
      }
      Place(pos, extend ? anchor_ : pos);
      return;
    }
  }
  // Leaves out Place so that column_ survives: a caret from column 10 that crosses a 3-byte line
  // aims at 10 again on the next.
  const std::size_t pos = text_.NearestGap(target, column_);
  caret_ = pos;
  if (!extend) anchor_ = pos;
}

void TextSelection::SelectAll() { Place(text_.Size(), 0); }

void TextSelection::SelectWord(std::size_t pos) {
  pos = Snap(pos);
  const std::size_t size = text_.Size();
  if (pos >= size || KindOf(text_.At(pos)) == ByteKind::Break) {
    SetCaret(pos);
    return;
  }
  const ByteKind kind = KindOf(text_.At(pos));
  std::size_t first = pos;
  while (first > 0 && KindOf(text_.At(first - 1)) == kind) --first;
  std::size_t last = pos;
  while (last < size && KindOf(text_.At(last)) == kind) ++last;
  // The caret goes to the end of the run and the anchor to its start, so a later extending move
  // grows or shrinks it from the right.
  Place(last, first);
}

void TextSelection::Appended() {
  caret_ = Snap(caret_);
  anchor_ = Snap(anchor_);
}
