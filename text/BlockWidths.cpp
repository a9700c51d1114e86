/*
 * Measures a block's lines in one pass and keeps the first part, the widest whole line and the
 * part after the last break apart. Add cuts the bytes at the breaks and Advance extends whichever
 * part is open, so bytes have to come in order and once. Fold then chains the blocks from first to
 * last, passing on the column where each begins.
 */
#include "text/BlockWidths.h"

#include <algorithm>

#include "text/Columns.h"

namespace {

// Where the line part that the break ending at `end` closes ends.
std::size_t PartEnd(std::string_view bytes, std::size_t end) {
  return end - 1 - (bytes[end - 1] == '\n' && end >= 2 && bytes[end - 2] == '\r' ? 1 : 0);
}

}  // namespace

void BlockWidths::Add(std::string_view bytes, std::size_t from, const std::vector<std::uint32_t>& ends, bool tabs,
                      bool crlf) {
  auto end = ends.begin();
  for (; end != ends.end() && (tabs || !broken_); ++end) {
    Advance(bytes.substr(from, PartEnd(bytes, *end) - from), tabs);
    if (broken_) widest_ = std::max(widest_, tail_);
    broken_ = true;
    tail_ = 0;
    from = *end;
  }
  // Without a TAB a line's columns are its bytes: the loop that a load of
  // short lines spends its time in.
  if (end != ends.end()) {
    // Only this line can have begun in an earlier call, so only it adds tail_.
    std::size_t widest = std::max<std::size_t>(widest_, tail_ + PartEnd(bytes, *end) - from);
    from = *end++;
    if (crlf) {
      for (; end != ends.end(); ++end) {
        widest = std::max<std::size_t>(widest, *end - from - 2);
        from = *end;
      }
    }
    for (; end != ends.end(); ++end) {
      widest = std::max(widest, PartEnd(bytes, *end) - from);
      from = *end;
    }
    widest_ = static_cast<std::uint32_t>(widest);
    tail_ = 0;
  }
  Advance(bytes.substr(from), tabs);
}

void BlockWidths::Advance(std::string_view part, bool tabs) {
  const auto size = static_cast<std::uint32_t>(part.size());
  if (broken_) {
    tail_ = tabs ? static_cast<std::uint32_t>(ColumnAfter(part, tail_)) : tail_ + size;
  } else if (headTab_) {
    headFromTab_ = tabs ? static_cast<std::uint32_t>(ColumnAfter(part, headFromTab_)) : headFromTab_ + size;
  } else {
    const std::size_t tab = tabs ? part.find('\t') : std::string_view::npos;
    if (tab == std::string_view::npos) {
      headPlain_ += size;
    } else {
      headPlain_ += static_cast<std::uint32_t>(tab);
      headTab_ = true;
      headFromTab_ = static_cast<std::uint32_t>(ColumnAfter(part.substr(tab), 0));
    }
  }
}

// Example: from column 5, "abcd\tx" has headPlain_ 4 and headFromTab_ 9; 5 + 4 rounds down to 8
// and the end is 17, as counting byte by byte gives.
std::size_t BlockWidths::Head(std::size_t column) const {
  return headTab_ ? (column + headPlain_) / kTabStop * kTabStop + headFromTab_ : column + headPlain_;
}

// A block without a break just lengthens the running line.
void BlockWidths::Fold(Running& running) const {
  if (!broken_) {
    running.column = Head(running.column);
    return;
  }
  running.longest = std::max({running.longest, Head(running.column), std::size_t{widest_}});
  running.column = tail_;
}
