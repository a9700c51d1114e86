/*
 * Keeps a text as a row of blocks and finds a position or a line by binary search over the byte
 * and break counts that precede each block. SetText and Replace build fresh blocks through
 * MakeBlocks, which indexes their breaks and widths, and Renumber then carries the running counts
 * forward. Lookups choose a block first and then ask its own line index. Columns come from walking
 * a line's blocks, the longest line from cached figures that a rebuild marks stale. Between calls
 * at least one block exists, even for an empty text.
 */
#include "text/TextBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/Columns.h"
#include "text/LineBreaks.h"

// One empty block from the start, since BlockAt subtracts one from its search result and Measured
// reads the last block.
TextBuffer::TextBuffer() : blocks_(1) {}

// The memory is uninitialised and the block's size stays 0; the caller fills the bytes and sets
// the size before indexing.
TextBuffer::Block TextBuffer::OwnBlock(std::size_t capacity) {
  Block block;
  std::shared_ptr<char[]> memory(new char[capacity]);
  block.own = Room(memory.get(), capacity);
  block.data = memory.get();
  block.owner = std::move(memory);
  return block;
}

// With `from` past 0 this extends an earlier index. An LF completing a CR that was already counted
// as a break moves that break's end instead of adding a second one, and the scan then starts after
// it.
void TextBuffer::Index(Block& block, std::size_t from, std::vector<std::uint32_t>& found) {
  const std::string_view bytes = block.View();
  if (from > 0 && from < bytes.size() && bytes[from - 1] == '\r' && bytes[from] == '\n') {
    block.lines.CompleteCr(from);
    ++from;
  }
  block.tabs = block.tabs || bytes.find('\t', from) != std::string_view::npos;
  found.clear();
  FindBreakEnds(bytes, from, found);
  block.lines.Add(found);
  block.widths.Add(bytes, from, found, block.tabs);
}

std::vector<TextBuffer::Block> TextBuffer::MakeBlocks(std::string_view bytes) {
  std::vector<Block> blocks;
  blocks.reserve(bytes.size() / kBlockBytes + 1);
  std::vector<std::uint32_t> found;
  while (!bytes.empty()) {
    std::size_t n = std::min(kBlockBytes, bytes.size());
    // The block takes one byte over kBlockBytes rather than part a CR from its LF; the limit of
    // the line index leaves room for exactly that byte.
    if (n < bytes.size() && bytes[n - 1] == '\r' && bytes[n] == '\n') ++n;
    Block block = OwnBlock(n);
    std::memcpy(block.own.at, bytes.data(), n);
    block.size = n;
    Index(block, 0, found);
    blocks.push_back(std::move(block));
    bytes.remove_prefix(n);
  }
  return blocks;
}

std::size_t TextBuffer::BlockAt(std::size_t pos) const {
  // Finds the first block that starts after `pos` and steps back one. With blocks starting at 0,
  // 100 and 250, position 100 gives block 1, and the end of the text gives the last block.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), pos,
                             [](std::size_t p, const Block& b) { return p < b.firstByte; });
  return static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

// Each block's counts derive from the block before it, so `fromBlock` must be no later than the
// first changed block.
void TextBuffer::Renumber(std::size_t fromBlock) {
  for (std::size_t k = fromBlock; k < blocks_.size(); ++k) {
    if (k == 0) {
      blocks_[k].firstByte = 0;
      blocks_[k].firstLine = 0;
    } else {
      const Block& prev = blocks_[k - 1];
      blocks_[k].firstByte = prev.firstByte + prev.size;
      blocks_[k].firstLine = prev.firstLine + prev.lines.Count();
    }
  }
}

std::string TextBuffer::Text() const {
  std::string text;
  text.reserve(size_);
  for (const Block& b : blocks_) text += b.View();
  return text;
}

std::vector<std::string_view> TextBuffer::Pieces() const {
  std::vector<std::string_view> pieces;
  pieces.reserve(blocks_.size());
  for (const Block& b : blocks_) pieces.push_back(b.View());
  return pieces;
}

std::string TextBuffer::Bytes(std::size_t pos, std::size_t count) const {
  pos = std::min(pos, size_);
  // Comparing with the bytes left, not with pos + count, keeps a huge count from overflowing.
  count = std::min(count, size_ - pos);
  std::string out;
  out.reserve(count);
  for (std::size_t k = BlockAt(pos); out.size() < count; ++k) {
    const Block& b = blocks_[k];
    // Nonzero only in the first block; later blocks are read from their start.
    const std::size_t from = pos + out.size() - b.firstByte;
    out.append(b.View().substr(from, count - out.size()));
  }
  return out;
}

// Unlike Bytes, this does not clamp: `pos` must be below Size().
char TextBuffer::At(std::size_t pos) const {
  const Block& b = blocks_[BlockAt(pos)];
  return b.data[pos - b.firstByte];
}

// The old text goes before a new one is built, so that the two never need
// memory at the same time.
void TextBuffer::DiscardText() {
  blocks_.assign(1, Block{});
  size_ = breaks_ = 0;
  before_ = {};
  beforeStale_ = false;
}

void TextBuffer::SetBlocks(std::vector<Block> blocks, std::size_t size) {
  // An empty text keeps the single empty block that DiscardText left.
  if (blocks.empty()) return;
  blocks_ = std::move(blocks);
  Renumber(0);
  size_ = size;
  breaks_ = blocks_.back().firstLine + blocks_.back().lines.Count();
  beforeStale_ = true;
}

void TextBuffer::SetText(std::string_view text) {
  DiscardText();
  SetBlocks(MakeBlocks(text), text.size());
}

TextSnapshot TextBuffer::Snapshot() const {
  auto owners = std::make_shared<std::vector<std::shared_ptr<const void>>>();
  TextSnapshot snapshot;
  snapshot.pieces.reserve(blocks_.size());
  for (const Block& b : blocks_) {
    if (b.size == 0) continue;
    snapshot.pieces.push_back(b.View());
    // Neighbouring blocks that view the same memory need only one share of it.
    if (owners->empty() || !SameOwner(owners->back(), b.owner)) owners->push_back(b.owner);
  }
  snapshot.owner = std::move(owners);
  return snapshot;
}

const TextBuffer::Block& TextBuffer::BlockOfBreak(std::size_t index) const {
  // Blocks without a break have the same firstLine as their successor, and the search passes over
  // them. With firstLine 0, 2, 2, 5, break 2 lies in the third block, as the second holds none.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                             [](std::size_t i, const Block& b) { return i < b.firstLine; });
  return *(it - 1);
}

std::size_t TextBuffer::LineStart(std::size_t line) const {
  line = std::min(line, breaks_);
  if (line == 0) return 0;
  const Block& b = BlockOfBreak(line - 1);
  return b.firstByte + b.lines.End(b.View(), line - b.firstLine);
}

std::size_t TextBuffer::LineLength(std::size_t line) const {
  line = std::min(line, breaks_);
  const std::size_t start = LineStart(line);
  // The last line has no break to subtract.
  if (line == breaks_) return size_ - start;
  const Block& b = BlockOfBreak(line);
  const std::string_view bytes = b.View();
  const std::size_t end = b.lines.End(bytes, line - b.firstLine + 1);
  // A CR LF never straddles two blocks.
  const std::size_t breakLength = end >= 2 && bytes[end - 1] == '\n' && bytes[end - 2] == '\r' ? 2 : 1;
  // `start` may lie in an earlier block than the break, so the end is turned into a text offset
  // first.
  return b.firstByte + end - breakLength - start;
}

std::size_t TextBuffer::LineOf(std::size_t pos) const {
  pos = std::min(pos, size_);
  const Block& b = blocks_[BlockAt(pos)];
  return b.firstLine + b.lines.Before(b.View(), pos - b.firstByte);
}

// Folds the blocks before the last once and keeps the result in before_, even from a const call.
// The last block is folded into a copy, because appends still change it.
BlockWidths::Running TextBuffer::Measured() const {
  if (beforeStale_) {
    before_ = {};
    for (std::size_t k = 0; k + 1 < blocks_.size(); ++k) blocks_[k].widths.Fold(before_);
    beforeStale_ = false;
  }
  BlockWidths::Running running = before_;
  blocks_.back().widths.Fold(running);
  return running;
}

std::size_t TextBuffer::LongestLine() const { return Measured().Longest(); }

TextBuffer::Cell TextBuffer::Walk(std::size_t pos, std::size_t end, std::size_t column) const {
  Cell cell{pos, 0};
  for (std::size_t k = BlockAt(pos); cell.pos < end; ++k) {
    const Block& b = blocks_[k];
    const std::size_t stop = std::min(end, b.firstByte + b.size);
    if (!b.tabs) {
      // Without a TAB bytes and columns advance alike, so the block is crossed in one step.
      const std::size_t n = std::min(stop - cell.pos, column - cell.column);
      cell.pos += n;
      cell.column += n;
      if (cell.pos < stop) break;
      continue;
    }
    for (; cell.pos < stop; ++cell.pos) {
      const std::size_t next = ColumnAfter(b.data[cell.pos - b.firstByte], cell.column);
      // The byte's space holds `column`: for "a", TAB, "b" and column 5, the TAB spans 1 to 8, so
      // the cell is the TAB at column 1.
      if (next > column) return cell;
      cell.column = next;
    }
  }
  return cell;
}

std::size_t TextBuffer::Column(std::size_t pos) const {
  pos = std::min(pos, size_);
  // The caret at the end of a long last line, as it is while data arrives.
  if (pos == size_) return Measured().column;
  // The largest column never stops the walk, so it ends at `pos`.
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
    // For a TAB spanning columns 1 to 8, column 5 is 3 from its end and 4 from its start, so the
    // gap after it wins; column 4 stays before it.
    return cell.pos + 1;
  }
  return cell.pos;
}

// Needs pos + count within the text. The affected blocks are joined with `text` and rebuilt whole;
// as `text` is copied before a block is dropped, it may view this buffer's own bytes.
void TextBuffer::Replace(std::size_t pos, std::size_t count, std::string_view text) {
  std::size_t first = BlockAt(pos);
  // A range ending exactly on a block boundary also takes in the following block, whose bytes all
  // go into the tail.
  std::size_t last = BlockAt(pos + count);
  std::string joined;
  {
    const Block& a = blocks_[first];
    const Block& z = blocks_[last];
    const std::size_t head = pos - a.firstByte;
    const std::size_t tail = pos + count - z.firstByte;
    joined.reserve(head + text.size() + (z.size - tail));
    joined.append(a.View().substr(0, head));
    joined.append(text);
    joined.append(z.View().substr(tail));
  }
  // A small remainder joins a neighbour. This also keeps an emptied region
  // from leaving its neighbours' CR and LF apart: the checks below need bytes.
  if (joined.size() < kSmallBlock) {
    if (last + 1 < blocks_.size()) {
      joined += blocks_[++last].View();
    } else if (first > 0) {
      joined.insert(0, blocks_[--first].View());
    }
  }
  // Keep a CR LF inside one block where the edit made one at a boundary.
  if (first > 0 && !joined.empty() && joined.front() == '\n' && blocks_[first - 1].View().back() == '\r') {
    joined.insert(0, blocks_[--first].View());
  }
  if (last + 1 < blocks_.size() && !joined.empty() && joined.back() == '\r' &&
      blocks_[last + 1].View().front() == '\n') {
    joined += blocks_[++last].View();
  }

  // Counted only now, after `first` and `last` have stopped moving, and before the old blocks are
  // erased.
  std::size_t oldBreaks = 0;
  for (std::size_t k = first; k <= last; ++k) oldBreaks += blocks_[k].lines.Count();
  // Built before the erase, so running out of memory here leaves the text as it was.
  std::vector<Block> rebuilt = MakeBlocks(joined);
  std::size_t newBreaks = 0;
  for (const Block& b : rebuilt) newBreaks += b.lines.Count();

  auto at = blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                          blocks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  blocks_.insert(at, std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
  // Deleting the whole text leaves no blocks; the one empty block is put back.
  if (blocks_.empty()) blocks_.resize(1);
  Renumber(first);
  size_ = size_ - count + text.size();
  breaks_ = breaks_ - oldBreaks + newBreaks;
  beforeStale_ = true;
}
