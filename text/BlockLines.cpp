/*
 * Finds the end of a break, or the number of breaks before an offset, from a sparse list of marks.
 * Add appends marks; End searches them by number and Before by offset, and both then scan the
 * block's bytes from the mark found. The bytes are not kept here, so a caller has to pass the same
 * block that was indexed.
 */
#include "text/BlockLines.h"

#include <algorithm>

#include "text/LineBreaks.h"

void BlockLines::CompleteCr(std::size_t at) {
  if (!marks_.empty() && marks_.back().number + std::size_t{1} == count_ && LastMarkEnd() == at) ++marks_.back().last;
}

void BlockLines::Add(const std::vector<std::uint32_t>& ends) {
  if (ends.empty()) return;
  std::size_t markEnd = LastMarkEnd();
  if (marks_.empty()) marks_.reserve((ends.back() - markEnd) / kStride + 1);
  std::uint32_t count = count_;
  for (const std::uint32_t end : ends) {
    // Ends 10, 300 and 400 leave one mark, {1, 299}: End(2) is then 300 straight from it, and
    // End(3) scans from 300 to 400.
    if (end - markEnd >= kStride) {
      marks_.push_back({static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(end - 1)});
      markEnd = end;
    }
    ++count;
  }
  count_ = count;
}

BlockLines::Start BlockLines::StartBefore(std::vector<Mark>::const_iterator after) const {
  if (after == marks_.begin()) return {};
  const Mark& mark = *(after - 1);
  return {std::size_t{mark.number} + 1, std::size_t{mark.last} + 1};
}

std::size_t BlockLines::End(std::string_view bytes, std::size_t n) const {
  const Start start = StartBefore(std::upper_bound(
      marks_.begin(), marks_.end(), n - 1, [](std::size_t number, const Mark& m) { return number < m.number; }));
  return start.counted == n ? start.at : NthBreakEnd(bytes, start.at, n - start.counted);
}

std::size_t BlockLines::Before(std::string_view bytes, std::size_t pos) const {
  const Start start = StartBefore(
      std::upper_bound(marks_.begin(), marks_.end(), pos, [](std::size_t p, const Mark& m) { return p <= m.last; }));
  // A break not recorded ends within kStride bytes of the mark before it.
  return start.counted + CountBreakEnds(bytes, start.at, std::min({pos, start.at + kStride, bytes.size()}));
}
