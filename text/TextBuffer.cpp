#include "text/TextBuffer.h"

#include <algorithm>
#include <limits>

#include "text/Columns.h"
#include "text/LineBreaks.h"

namespace {

enum class ByteKind { Word, Blank, Break };

ByteKind KindOf(char c) {
  if (c == '\r' || c == '\n') return ByteKind::Break;
  if (c == ' ' || c == '\t') return ByteKind::Blank;
  return ByteKind::Word;
}

}  // namespace

TextBuffer::TextBuffer() : blocks_(1) {}

std::vector<TextBuffer::Block> TextBuffer::MakeBlocks(std::string_view bytes) {
  std::vector<Block> blocks;
  blocks.reserve(bytes.size() / kBlockBytes + 1);
  std::vector<std::uint32_t> ends;
  while (!bytes.empty()) {
    std::size_t n = std::min(kBlockBytes, bytes.size());
    if (n < bytes.size() && bytes[n - 1] == '\r' && bytes[n] == '\n') ++n;
    Block block;
    block.bytes.assign(bytes.data(), n);
    ends.clear();
    FindBreakEnds(block.bytes, 0, ends);
    block.breakEnds.assign(ends.begin(), ends.end());
    block.tabs = block.bytes.find('\t') != std::string::npos;
    blocks.push_back(std::move(block));
    bytes.remove_prefix(n);
  }
  return blocks;
}

std::size_t TextBuffer::BlockAt(std::size_t pos) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), pos,
                             [](std::size_t p, const Block& b) { return p < b.firstByte; });
  return static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

void TextBuffer::Renumber(std::size_t fromBlock) {
  for (std::size_t k = fromBlock; k < blocks_.size(); ++k) {
    if (k == 0) {
      blocks_[k].firstByte = 0;
      blocks_[k].firstLine = 0;
    } else {
      const Block& prev = blocks_[k - 1];
      blocks_[k].firstByte = prev.firstByte + prev.bytes.size();
      blocks_[k].firstLine = prev.firstLine + prev.breakEnds.size();
    }
  }
}

std::string TextBuffer::Text() const {
  std::string text;
  text.reserve(size_);
  for (const Block& b : blocks_) text += b.bytes;
  return text;
}

std::vector<std::string_view> TextBuffer::Pieces() const {
  std::vector<std::string_view> pieces;
  pieces.reserve(blocks_.size());
  for (const Block& b : blocks_) pieces.emplace_back(b.bytes);
  return pieces;
}

std::string TextBuffer::Bytes(std::size_t pos, std::size_t count) const {
  pos = std::min(pos, size_);
  count = std::min(count, size_ - pos);
  std::string out;
  out.reserve(count);
  for (std::size_t k = BlockAt(pos); out.size() < count; ++k) {
    const Block& b = blocks_[k];
    const std::size_t from = pos + out.size() - b.firstByte;
    out.append(b.bytes, from, count - out.size());
  }
  return out;
}

char TextBuffer::At(std::size_t pos) const {
  const Block& b = blocks_[BlockAt(pos)];
  return b.bytes[pos - b.firstByte];
}

// The old text goes before a new one is built, so that the two never need
// memory at the same time.
void TextBuffer::Clear() {
  blocks_.assign(1, Block{});
  size_ = breaks_ = caret_ = anchor_ = column_ = 0;
  longest_ = lastColumn_ = 0;
  longestStale_ = false;
}

void TextBuffer::TakeBlocks(std::vector<Block> blocks, std::size_t size) {
  if (blocks.empty()) return;
  blocks_ = std::move(blocks);
  Renumber(0);
  size_ = size;
  breaks_ = blocks_.back().firstLine + blocks_.back().breakEnds.size();
  longestStale_ = true;
}

void TextBuffer::SetText(std::string_view text) {
  Clear();
  TakeBlocks(MakeBlocks(text), text.size());
}

void TextBuffer::Append(std::string_view text) {
  if (text.empty()) return;
  const std::size_t oldSize = size_;
  bool joined = false;
  std::size_t taken = 0;
  while (taken < text.size()) {
    Block* b = &blocks_.back();
    // An LF right after a stored CR completes that CR's break.
    const bool join = !b->bytes.empty() && b->bytes.back() == '\r' && text[taken] == '\n';
    std::size_t room = b->bytes.size() < kBlockBytes ? kBlockBytes - b->bytes.size() : 0;
    if (join) room = std::max<std::size_t>(room, 1);
    if (room == 0) {
      b->breakEnds.shrink_to_fit();  // the block is full; its index grows no more
      Block next;
      next.firstByte = size_;
      next.firstLine = breaks_;
      blocks_.push_back(std::move(next));
      continue;
    }
    std::size_t n = std::min(room, text.size() - taken);
    if (taken + n < text.size() && text[taken + n - 1] == '\r' && text[taken + n] == '\n') ++n;
    std::size_t scanFrom = b->bytes.size();
    if (join) {
      b->breakEnds.pop_back();
      --breaks_;
      --scanFrom;
      joined = true;
    }
    if (b->bytes.capacity() < kBlockBytes + 1) b->bytes.reserve(kBlockBytes + 1);
    b->bytes.append(text.substr(taken, n));
    if (!b->tabs) b->tabs = text.substr(taken, n).find('\t') != std::string_view::npos;
    found_.clear();
    FindBreakEnds(b->bytes, scanFrom, found_);
    b->breakEnds.insert(b->breakEnds.end(), found_.begin(), found_.end());
    breaks_ += found_.size();
    size_ += n;
    taken += n;
  }
  if (joined) {
    if (caret_ == oldSize) ++caret_;
    if (anchor_ == oldSize) ++anchor_;
  }
  // Only the old last line and the new lines can be longer than before. The
  // measuring goes on from the old end, where the last line's columns are
  // known: an arrival costs what it brings, not what that line holds. An LF
  // that completed a stored CR adds no columns.
  if (!longestStale_) Measure(joined ? oldSize + 1 : oldSize, lastColumn_);
}

void TextBuffer::Append(const SharedBytes& received) { Append(received.bytes); }

std::size_t TextBuffer::LineStart(std::size_t line) const {
  line = std::min(line, breaks_);
  if (line == 0) return 0;
  const std::size_t index = line - 1;
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                             [](std::size_t i, const Block& b) { return i < b.firstLine; });
  const Block& b = *(it - 1);
  return b.firstByte + b.breakEnds[index - b.firstLine];
}

std::size_t TextBuffer::BreakLengthBefore(std::size_t lineStart) const {
  if (lineStart >= 2 && At(lineStart - 1) == '\n' && At(lineStart - 2) == '\r') return 2;
  return 1;
}

std::size_t TextBuffer::LineLength(std::size_t line) const {
  line = std::min(line, breaks_);
  const std::size_t start = LineStart(line);
  if (line == breaks_) return size_ - start;
  const std::size_t next = LineStart(line + 1);
  return next - BreakLengthBefore(next) - start;
}

std::size_t TextBuffer::LineOf(std::size_t pos) const {
  pos = std::min(pos, size_);
  const Block& b = blocks_[BlockAt(pos)];
  const auto rel = static_cast<std::uint32_t>(pos - b.firstByte);
  auto it = std::upper_bound(b.breakEnds.begin(), b.breakEnds.end(), rel);
  return b.firstLine + static_cast<std::size_t>(it - b.breakEnds.begin());
}

void TextBuffer::Measure(std::size_t pos, std::size_t column) const {
  for (std::size_t k = BlockAt(pos); k < blocks_.size(); ++k) {
    const Block& b = blocks_[k];
    std::size_t from = pos > b.firstByte ? pos - b.firstByte : 0;
    auto advance = [&](std::size_t to) {
      column = b.tabs ? ColumnAfter(std::string_view(b.bytes).substr(from, to - from), column) : column + (to - from);
    };
    for (auto it = std::upper_bound(b.breakEnds.begin(), b.breakEnds.end(), from); it != b.breakEnds.end(); ++it) {
      // A CR LF never straddles blocks, so its CR is in this block too.
      const bool crlf = *it >= 2 && b.bytes[*it - 1] == '\n' && b.bytes[*it - 2] == '\r';
      advance(*it - (crlf ? 2 : 1));
      longest_ = std::max(longest_, column);
      column = 0;
      from = *it;
    }
    advance(b.bytes.size());
  }
  longest_ = std::max(longest_, column);
  lastColumn_ = column;
}

std::size_t TextBuffer::LongestLine() const {
  if (longestStale_) {
    longest_ = 0;
    Measure(0, 0);
    longestStale_ = false;
  }
  return longest_;
}

TextBuffer::Cell TextBuffer::Walk(std::size_t pos, std::size_t end, std::size_t column) const {
  Cell cell{pos, 0};
  for (std::size_t k = BlockAt(pos); cell.pos < end; ++k) {
    const Block& b = blocks_[k];
    const std::size_t stop = std::min(end, b.firstByte + b.bytes.size());
    if (!b.tabs) {
      const std::size_t n = std::min(stop - cell.pos, column - cell.column);
      cell.pos += n;
      cell.column += n;
      if (cell.pos < stop) break;
      continue;
    }
    for (; cell.pos < stop; ++cell.pos) {
      const std::size_t next = ColumnAfter(b.bytes[cell.pos - b.firstByte], cell.column);
      if (next > column) return cell;
      cell.column = next;
    }
  }
  return cell;
}

std::size_t TextBuffer::Column(std::size_t pos) const {
  pos = std::min(pos, size_);
  // The caret at the end of a long last line, as it is while data arrives.
  if (pos == size_ && !longestStale_) return lastColumn_;
  return Walk(LineStart(LineOf(pos)), pos, std::numeric_limits<std::size_t>::max()).column;
}

TextBuffer::Cell TextBuffer::CellAt(std::size_t line, std::size_t column) const {
  const std::size_t start = LineStart(line);
  return Walk(start, start + LineLength(line), column);
}

std::size_t TextBuffer::NearestGap(std::size_t line, std::size_t column) const {
  const std::size_t start = LineStart(line);
  const std::size_t end = start + LineLength(line);
  const Cell cell = Walk(start, end, column);
  // Past the cell's start only inside a TAB's space: every other byte is one column.
  if (cell.pos < end && cell.column < column && ColumnAfter('\t', cell.column) - column < column - cell.column) {
    return cell.pos + 1;
  }
  return cell.pos;
}

std::string TextBuffer::SelectedText() const { return Bytes(SelStart(), SelLength()); }

std::size_t TextBuffer::Snap(std::size_t pos) const {
  pos = std::min(pos, size_);
  if (pos > 0 && pos < size_ && At(pos - 1) == '\r' && At(pos) == '\n') ++pos;
  return pos;
}

std::size_t TextBuffer::PrevPos(std::size_t pos) const {
  if (pos == 0) return 0;
  if (pos >= 2 && At(pos - 1) == '\n' && At(pos - 2) == '\r') return pos - 2;
  return pos - 1;
}

std::size_t TextBuffer::NextPos(std::size_t pos) const {
  if (pos >= size_) return size_;
  if (At(pos) == '\r' && pos + 1 < size_ && At(pos + 1) == '\n') return pos + 2;
  return pos + 1;
}

std::size_t TextBuffer::WordLeftOf(std::size_t pos) const {
  if (pos == 0) return 0;
  if (KindOf(At(pos - 1)) == ByteKind::Break) return PrevPos(pos);
  while (pos > 0 && KindOf(At(pos - 1)) == ByteKind::Blank) --pos;
  while (pos > 0 && KindOf(At(pos - 1)) == ByteKind::Word) --pos;
  return pos;
}

std::size_t TextBuffer::WordRightOf(std::size_t pos) const {
  if (pos >= size_) return size_;
  const ByteKind kind = KindOf(At(pos));
  if (kind == ByteKind::Break) return NextPos(pos);
  while (pos < size_ && KindOf(At(pos)) == kind) ++pos;
  while (pos < size_ && KindOf(At(pos)) == ByteKind::Blank) ++pos;
  return pos;
}

void TextBuffer::Place(std::size_t caret, std::size_t anchor) {
  caret_ = caret;
  anchor_ = anchor;
  column_ = Column(caret);
}

void TextBuffer::SetCaret(std::size_t pos, bool extend) {
  pos = Snap(pos);
  Place(pos, extend ? anchor_ : pos);
}

void TextBuffer::Move(Motion motion, bool extend, std::size_t pageLines) {
  const std::size_t line = LineOf(caret_);
  std::size_t target = line;
  switch (motion) {
    case Motion::Up: target = line > 0 ? line - 1 : 0; break;
    case Motion::Down: target = std::min(line + 1, breaks_); break;
    case Motion::PageUp: target = line > pageLines ? line - pageLines : 0; break;
    case Motion::PageDown: target = std::min(line + pageLines, breaks_); break;
    default: {
      std::size_t pos = caret_;
      switch (motion) {
        case Motion::Left: pos = HasSelection() && !extend ? SelStart() : PrevPos(caret_); break;
        case Motion::Right: pos = HasSelection() && !extend ? SelEnd() : NextPos(caret_); break;
        case Motion::WordLeft: pos = WordLeftOf(caret_); break;
        case Motion::WordRight: pos = WordRightOf(caret_); break;
        case Motion::LineStart: pos = LineStart(line); break;
        case Motion::LineEnd: pos = LineStart(line) + LineLength(line); break;
        case Motion::TextStart: pos = 0; break;
        default: pos = size_; break;
      }
      Place(pos, extend ? anchor_ : pos);
      return;
    }
  }
  const std::size_t pos = NearestGap(target, column_);
  caret_ = pos;
  if (!extend) anchor_ = pos;
}

void TextBuffer::SelectAll() { Place(size_, 0); }

void TextBuffer::SelectWord(std::size_t pos) {
  pos = Snap(pos);
  if (pos >= size_ || KindOf(At(pos)) == ByteKind::Break) {
    SetCaret(pos);
    return;
  }
  const ByteKind kind = KindOf(At(pos));
  std::size_t first = pos;
  while (first > 0 && KindOf(At(first - 1)) == kind) --first;
  std::size_t last = pos;
  while (last < size_ && KindOf(At(last)) == kind) ++last;
  Place(last, first);
}

void TextBuffer::Replace(std::size_t pos, std::size_t count, std::string_view text) {
  std::size_t first = BlockAt(pos);
  std::size_t last = BlockAt(pos + count);
  std::string joined;
  {
    const Block& a = blocks_[first];
    const Block& z = blocks_[last];
    const std::size_t head = pos - a.firstByte;
    const std::size_t tail = pos + count - z.firstByte;
    joined.reserve(head + text.size() + (z.bytes.size() - tail));
    joined.append(a.bytes, 0, head);
    joined.append(text);
    joined.append(z.bytes, tail);
  }
  // A small remainder joins a neighbour. This also keeps an emptied region
  // from leaving its neighbours' CR and LF apart: the checks below need bytes.
  if (joined.size() < kSmallBlock) {
    if (last + 1 < blocks_.size()) {
      joined += blocks_[++last].bytes;
    } else if (first > 0) {
      joined.insert(0, blocks_[--first].bytes);
    }
  }
  // Keep a CR LF inside one block where the edit made one at a boundary.
  if (first > 0 && !joined.empty() && joined.front() == '\n' && blocks_[first - 1].bytes.back() == '\r') {
    joined.insert(0, blocks_[--first].bytes);
  }
  if (last + 1 < blocks_.size() && !joined.empty() && joined.back() == '\r' &&
      blocks_[last + 1].bytes.front() == '\n') {
    joined += blocks_[++last].bytes;
  }

  std::size_t oldBreaks = 0;
  for (std::size_t k = first; k <= last; ++k) oldBreaks += blocks_[k].breakEnds.size();
  std::vector<Block> rebuilt = MakeBlocks(joined);
  std::size_t newBreaks = 0;
  for (const Block& b : rebuilt) newBreaks += b.breakEnds.size();

  auto at = blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                          blocks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  blocks_.insert(at, std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
  if (blocks_.empty()) blocks_.resize(1);
  Renumber(first);
  size_ = size_ - count + text.size();
  breaks_ = breaks_ - oldBreaks + newBreaks;
  longestStale_ = true;
}

TextBuffer::Edit TextBuffer::ReplaceSelection(std::string_view text) {
  const std::size_t start = SelStart();
  Edit edit{start, SelectedText(), text.size()};
  Replace(start, SelLength(), text);
  const std::size_t pos = Snap(start + text.size());
  Place(pos, pos);
  return edit;
}

TextBuffer::Edit TextBuffer::DeleteBackward() {
  if (HasSelection()) return ReplaceSelection({});
  const std::size_t from = PrevPos(caret_);
  Edit edit{from, Bytes(from, caret_ - from), 0};
  if (from == caret_) return edit;
  Replace(from, caret_ - from, {});
  const std::size_t pos = Snap(from);
  Place(pos, pos);
  return edit;
}

TextBuffer::Edit TextBuffer::DeleteForward() {
  if (HasSelection()) return ReplaceSelection({});
  const std::size_t to = NextPos(caret_);
  Edit edit{caret_, Bytes(caret_, to - caret_), 0};
  if (to == caret_) return edit;
  Replace(caret_, to - caret_, {});
  const std::size_t pos = Snap(caret_);
  Place(pos, pos);
  return edit;
}

TextBuffer::Edit TextBuffer::ReplaceRange(std::size_t pos, std::size_t count, std::string_view text) {
  pos = std::min(pos, size_);
  count = std::min(count, size_ - pos);
  Edit edit{pos, Bytes(pos, count), text.size()};
  Replace(pos, count, text);
  Place(Snap(pos + text.size()), Snap(pos));
  return edit;
}
