// The columns (text/Columns.h) of one block's lines as shown, kept with the
// block so that the text's longest line after an edit costs a measure of the
// blocks the edit rebuilt and a step per block, not a pass over the text.
// A line may begin in one block and end in another; its first part's columns
// depend on the column where the block begins, and a TAB's width on the
// column it starts at, so the first part is kept as a function of that column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class BlockWidths {
 public:
  // The running figures of a text measured block by block: its longest line
  // so far and the columns of its last line so far.
  struct Running {
    std::size_t longest = 0;
    std::size_t column = 0;
    std::size_t Longest() const { return longest > column ? longest : column; }
  };

  // Measures `bytes` from `from` on, the bytes before being measured already;
  // `ends` are the breaks FindBreakEnds finds there (after an LF at `from`
  // that completes a CR before it). `tabs`: whether these bytes hold a TAB;
  // `crlf`: whether every one of these breaks is a CR LF, as in a load.
  void Add(std::string_view bytes, std::size_t from, const std::vector<std::uint32_t>& ends, bool tabs,
           bool crlf = false);
  // The figures after this block, given those before it.
  void Fold(Running& running) const;

 private:
  // The column after the block's first line part, shown from `column` on.
  std::size_t Head(std::size_t column) const;
  void Advance(std::string_view part, bool tabs);

  // The first line part: its columns before its first TAB, and with a TAB,
  // the columns from that TAB on counted from a tab stop; a stop reached
  // from any column leaves the rest the same.
  std::uint32_t headPlain_ = 0;
  std::uint32_t headFromTab_ = 0;
  bool headTab_ = false;
  bool broken_ = false;       // a break ends the first part
  std::uint32_t widest_ = 0;  // of the lines between two of the block's breaks
  std::uint32_t tail_ = 0;    // the columns after the last break
};
