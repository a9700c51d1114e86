#include "ui/MemoRow.h"

#include <algorithm>
#include <cmath>

#include "text/Columns.h"

namespace {

// The new first of `shown` lines or columns in sight, from `first` on, that
// brings `wanted` in sight, going `slack` further.
std::size_t FirstShowing(std::size_t first, std::size_t shown, std::size_t wanted, std::size_t slack) {
  if (wanted < first) return wanted > slack ? wanted - slack : 0;
  if (wanted >= first + shown) return wanted - shown + 1 + slack;
  return first;
}

}  // namespace

std::optional<MemoRow> VisibleRow(const TextBuffer& buffer, const TextSelection& selection, std::size_t line,
                                  std::size_t left, std::size_t columns) {
  const TextBuffer::Cell first = buffer.CellAt(line, left);
  const std::size_t end = buffer.LineStart(line) + buffer.LineLength(line);
  if (first.pos == end) return std::nullopt;
  // Every byte takes a column at least, so this many fill the row.
  const std::string bytes = buffer.Bytes(first.pos, std::min(columns, end - first.pos));
  const std::size_t right = left + columns;
  MemoRow row;
  std::size_t column = first.column;
  std::size_t i = 0;
  // The selection's ends in the row's columns, from the byte at `i` on.
  auto mark = [&] {
    if (first.pos + i <= selection.SelStart()) row.selFrom = row.bytes.size();
    if (first.pos + i <= selection.SelEnd()) row.selTo = row.bytes.size();
  };
  for (; i < bytes.size() && column < right; ++i) {
    mark();
    const std::size_t next = ColumnAfter(bytes[i], column);
    if (bytes[i] == '\t') {
      row.bytes.append(std::min(next, right) - std::max(column, left), ' ');
    } else {
      row.bytes += bytes[i];
    }
    column = next;
  }
  mark();
  return row;
}

MemoCell CaretCell(const TextBuffer& buffer, const TextSelection& selection) {
  const std::size_t line = buffer.LineOf(selection.Caret());
  return {line, buffer.Column(selection.Caret())};
}

MemoCell OriginShowingCaret(const TextBuffer& buffer, const TextSelection& selection, MemoCell origin, std::size_t rows,
                            std::size_t columns) {
  const MemoCell caret = CaretCell(buffer, selection);
  return {FirstShowing(origin.line, rows, caret.line, 0),
          FirstShowing(origin.column, columns, caret.column, columns / 4)};
}

std::size_t PositionAtPoint(const TextBuffer& buffer, MemoCell origin, double x, double y, double charWidth,
                            double lineHeight) {
  // Floored, so that a point above or left of the view names the line or
  // column before the first one shown.
  const double row = static_cast<double>(origin.line) + std::floor(y / lineHeight);
  const double last = static_cast<double>(buffer.LineCount() - 1);
  const auto line = static_cast<std::size_t>(std::clamp(row, 0.0, last));
  const double column = static_cast<double>(origin.column) + std::floor(x / charWidth + 0.5);
  const auto wanted = static_cast<std::size_t>(std::max(column, 0.0));
  return buffer.NearestGap(line, wanted);
}
