// What a view of a text area draws on one row, where the caret stands, where
// a click lands and how far to scroll: the arithmetic of a fixed-pitch view in
// lines and columns, shared by every backend's view.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text/TextBuffer.h"
#include "text/TextSelection.h"

// One byte a column, a TAB's space as blanks.
struct MemoRow {
  std::string bytes;        // from the first visible column on
  std::size_t selFrom = 0;  // the selected columns are [selFrom, selTo)
  std::size_t selTo = 0;
};

// Line `line` from column `left`, at most `columns` columns; nothing when the
// line does not reach that column. Columns are as shown: a TAB reaches to the
// next tab stop.
std::optional<MemoRow> VisibleRow(const TextBuffer& buffer, const TextSelection& selection, std::size_t line,
                                  std::size_t left, std::size_t columns);

// A line and a column: the caret's, or the first ones in sight.
struct MemoCell {
  std::size_t line = 0;
  std::size_t column = 0;
};

MemoCell CaretCell(const TextBuffer& buffer, const TextSelection& selection);

// The first line and column in sight once the view, `rows` by `columns` from
// `origin`, has scrolled just enough to show the caret. Sideways it goes a
// quarter view further, so that typing along a line does not scroll at every
// key.
MemoCell OriginShowingCaret(const TextBuffer& buffer, const TextSelection& selection, MemoCell origin, std::size_t rows,
                            std::size_t columns);

// The position a point names, (x, y) measured from the top left corner of the
// first column in sight: the nearest gap between two bytes of its line, a
// point in a TAB's space naming the nearer of its two sides. A
// point above the first line or below the last names that line, one left of
// a line or past its end names its start or end.
std::size_t PositionAtPoint(const TextBuffer& buffer, MemoCell origin, double x, double y, double charWidth,
                            double lineHeight);
