#include "ui/MemoPaint.h"

#include <algorithm>
#include <optional>

void PaintRows(const TextBuffer& buffer, const TextSelection& selection, const MemoPaintArea& area,
               const MemoRunPainter& draw) {
  // Past the whole columns: the one the right edge cuts, and one more for a
  // glyph that reaches beyond its cell.
  const std::size_t columns = area.fullColumns + 2;
  const int lastRow = (area.bottom - 1) / area.lineHeight;
  for (int row = std::max(0, area.top / area.lineHeight); row <= lastRow; ++row) {
    const std::size_t line = area.origin.line + static_cast<std::size_t>(row);
    if (line >= buffer.LineCount()) break;
    const std::optional<MemoRow> visible = VisibleRow(buffer, selection, line, area.origin.column, columns);
    if (!visible) continue;
    const std::string_view shown(visible->bytes);
    const std::size_t from = visible->selFrom;
    const std::size_t to = visible->selTo;
    if (from > 0) draw(row, 0, shown.substr(0, from), false);
    if (to > from) draw(row, from, shown.substr(from, to - from), true);
    if (to < shown.size()) draw(row, to, shown.substr(to), false);
  }
}
