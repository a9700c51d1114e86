#include "ui/MemoRow.h"

#include <algorithm>

std::optional<MemoRow> VisibleRow(const TextBuffer& buffer, std::size_t line, std::size_t left,
                                  std::size_t columns) {
  const std::size_t length = buffer.LineLength(line);
  if (length <= left) return std::nullopt;
  const std::size_t from = buffer.LineStart(line) + left;
  const std::size_t count = std::min(columns, length - left);
  return MemoRow{buffer.Bytes(from, count),
                 std::clamp(buffer.SelStart(), from, from + count) - from,
                 std::clamp(buffer.SelEnd(), from, from + count) - from};
}
