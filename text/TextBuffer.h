// The text of a text area as exact bytes, with its line index and the columns
// of its lines as shown. No toolkit: every backend's view works on it; the
// caret and the selection are a TextSelection over it.
//
// A line break is CR LF, a lone LF or a lone CR, one break each. The bytes are
// held in blocks of bounded size, so an append costs in proportion to the
// bytes appended and an edit in proportion to a block, however long the text;
// a CR LF never straddles two blocks, and the bytes a block holds never change
// (see Block). Positions are byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/SharedBytes.h"
#include "text/BlockLines.h"
#include "text/BlockWidths.h"
#include "text/TextSnapshot.h"

class TextBuffer {
 public:
  // What Enter types.
  static constexpr std::string_view kLineBreak = "\r\n";

  TextBuffer();

  std::size_t Size() const { return size_; }
  std::string Text() const;
  // The text as consecutive pieces, valid until the next change: a way to
  // pass a long text on without copying it.
  std::vector<std::string_view> Pieces() const;
  // The text now, for another thread: the blocks are shared, not copied, as
  // their bytes never change.
  TextSnapshot Snapshot() const;
  // The bytes [pos, pos + count), cut at the end of the text.
  std::string Bytes(std::size_t pos, std::size_t count) const;
  char At(std::size_t pos) const;

  // Replaces the whole text in one pass. Should memory run out, the text is
  // left empty.
  void SetText(std::string_view text);
  // Where a load reads from: fills at most `room` bytes at `into` and returns
  // how many it put there, 0 at the end; throws when it cannot read.
  using Source = std::function<std::size_t(char* into, std::size_t room)>;
  // Replaces the whole text with what `read` delivers, line breaks made CR LF
  // as it comes in (see NormaliseLineBreaks), read straight into the blocks.
  // `expected` is the size to prepare for. Returns false, leaving the text
  // empty, when the text would exceed `limit` bytes; an exception from `read`
  // leaves it empty too.
  bool Load(std::size_t expected, const Source& read, std::size_t limit);
  // Adds bytes at the end; an LF appended after a CR at the old end completes
  // that CR's break.
  void Append(std::string_view text);
  // The same for bytes received into shared memory, kept by a share of it
  // rather than copied; bytes that follow the last ones appended in the same
  // memory extend the last block.
  void Append(const SharedBytes& received);

  std::size_t LineCount() const { return breaks_ + 1; }
  // A line past the last reads as the last.
  std::size_t LineStart(std::size_t line) const;
  // The line's bytes, its break not counted.
  std::size_t LineLength(std::size_t line) const;
  std::size_t LineOf(std::size_t pos) const;
  // In columns as shown (text/Columns.h), as are all columns below.
  std::size_t LongestLine() const;

  // The column `pos` stands at in its line.
  std::size_t Column(std::size_t pos) const;
  // The byte of line `line` shown at `column`, and the column it starts at:
  // a TAB starts before `column` when its space holds it. The line's end and
  // its column when the line ends before.
  struct Cell {
    std::size_t pos = 0;
    std::size_t column = 0;
  };
  Cell CellAt(std::size_t line, std::size_t column) const;
  // The gap of line `line` nearest to `column`: before or after a TAB whose
  // space holds it, before on a tie; the line's end when the line ends before.
  std::size_t NearestGap(std::size_t line, std::size_t column) const;

  // Puts `text` in place of the bytes [pos, pos + count).
  void Replace(std::size_t pos, std::size_t count, std::string_view text);

 private:
  // Small enough that an edit anywhere costs little, large enough that a big
  // text has few blocks, and within what a block's line index reaches. One
  // more byte fits when a CR LF would be cut; a view of shared bytes may take
  // that byte always, and cuts before a CR LF instead.
  static constexpr std::size_t kBlockBytes = BlockLines::kMaxBytes - 1;
  // An edit that leaves less than this joins a neighbour, so that deletions
  // leave no crumbs behind.
  static constexpr std::size_t kSmallBlock = kBlockBytes / 4;

  // The memory of a block of the text's own, writable past the block's
  // bytes. A copy of the text shares the bytes but not the room: it writes
  // its own.
  struct Room {
    Room() = default;
    Room(char* memory, std::size_t size) : at(memory), capacity(size) {}
    Room(const Room&) {}
    Room& operator=(const Room&) { return *this = Room(); }
    Room(Room&&) noexcept = default;
    Room& operator=(Room&&) noexcept = default;
    explicit operator bool() const { return at != nullptr; }

    char* at = nullptr;  // the block's data
    std::size_t capacity = 0;
  };

  // A block is a view of bytes that never change: the text's own memory, the
  // memory of a large load, or received bytes shared with whoever received
  // them. Where the memory is the text's own, the block may grow in place
  // past its bytes; a snapshot shares them as they are.
  struct Block {
    std::string_view View() const { return {data, size}; }

    const char* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const void> owner;  // keeps the bytes
    Room own;                           // when the memory is the text's own
    BlockLines lines;
    BlockWidths widths;
    std::size_t firstByte = 0;
    std::size_t firstLine = 0;  // breaks in the blocks before
    bool tabs = false;          // without a TAB, the block's bytes are one column each
  };

  static Block OwnBlock(std::size_t capacity);
  // Indexes and measures the block's bytes from `from` on, those before being
  // done already; `found` is room for the work.
  static void Index(Block& block, std::size_t from, std::vector<std::uint32_t>& found);
  static std::vector<Block> MakeBlocks(std::string_view bytes);
  void DiscardText();
  // Sets the blocks and the sizes after a load; the longest line waits to be
  // measured.
  void SetBlocks(std::vector<Block> blocks, std::size_t size);
  static bool SameOwner(const std::shared_ptr<const void>& a, const std::shared_ptr<const void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  }
  // The two ways bytes are appended, each returning how many of `bytes` it
  // took: copies of at most `most` of them into memory of the text's own, or
  // views of received bytes where `owner` keeps them.
  std::size_t AppendCopy(std::string_view bytes, std::size_t most);
  std::size_t AppendView(std::string_view bytes, const std::shared_ptr<const void>& owner);
  // Whether `bytes` begin with the LF of a CR that ends the last block.
  bool CompletesCr(std::string_view bytes) const;
  // Starts a new last block for `bytes`, the old one complete. Where they
  // begin with the LF of the CR that ends the old one, that CR moves to the
  // new block first, so that the pair stays in one block.
  void StartBlockFor(std::string_view bytes, bool inPlace);
  // Starts a new last block, the old one complete.
  void NewBlock();
  // Moves the CR at the end of the last block, a view, into a new block
  // where the LF that completes it can follow: viewed where it stands when
  // the LF follows it there, else copied into memory of the text's own.
  void MoveTrailingCr(bool inPlace);
  // Makes the last block one whose own memory has room for `n` more bytes.
  void MakeRoom(std::size_t n);
  // Takes the `n` bytes that stand past the last block's end into it.
  void Grow(std::size_t n);
  std::size_t BlockAt(std::size_t pos) const;
  void Renumber(std::size_t fromBlock);
  // The block that holds the break with this index, counted from 0.
  const Block& BlockOfBreak(std::size_t index) const;
  // The figures of the whole text; the blocks before the last are measured
  // when they have changed.
  BlockWidths::Running Measured() const;
  // From `pos` on, standing at column 0, to `end` or to the byte shown at
  // `column`, whichever comes first.
  Cell Walk(std::size_t pos, std::size_t end, std::size_t column) const;

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::size_t breaks_ = 0;
  // The figures of the blocks before the last; appends keep them, an edit
  // leaves them to be measured again.
  mutable BlockWidths::Running before_;
  mutable bool beforeStale_ = false;
  std::vector<std::uint32_t> found_;  // kept between appends, so that an arrival allocates nothing
};
