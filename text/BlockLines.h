// The line index of one block of a text (at most 64 KiB): how many breaks it
// holds, and the end of a break wherever it lies kStride bytes or more past
// the end last recorded. A break in between is found by a scan of at most
// kStride bytes, so short lines cost a few bytes of index per kStride bytes of
// text instead of an entry each, and a lookup stays as fast at any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class BlockLines {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 16;
  static constexpr std::size_t kStride = 256;

  std::size_t Count() const { return count_; }
  // An LF arrived at `at` after the last break, a CR: that break ends one
  // byte later now.
  void CompleteCr(std::size_t at);
  // Adds breaks as FindBreakEnds finds them, in order, past those indexed.
  void Add(const std::vector<std::uint32_t>& ends);
  // The offset just past the n-th break (from 1 to Count()).
  std::size_t End(std::string_view bytes, std::size_t n) const;
  // How many breaks end at `pos` or before.
  std::size_t Before(std::string_view bytes, std::size_t pos) const;

 private:
  // A recorded break: its number less one and its last byte, so that both fit.
  struct Mark {
    std::uint16_t number;
    std::uint16_t last;
  };
  std::size_t LastMarkEnd() const { return marks_.empty() ? 0 : std::size_t{marks_.back().last} + 1; }
  // Where a scan starts from the mark before `after` (the first mark not
  // before the place sought): the breaks counted by then and the offset past
  // the mark's break; none and 0 without a mark before.
  struct Start {
    std::size_t counted = 0;
    std::size_t at = 0;
  };
  Start StartBefore(std::vector<Mark>::const_iterator after) const;

  std::vector<Mark> marks_;
  std::uint32_t count_ = 0;
};
