// The paint loop of a text area's view, the same for every backend: it walks
// the rows a paint covers and hands each row's runs of bytes, plain or
// selected, to the backend, which draws them with its toolkit.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "text/TextBuffer.h"
#include "text/TextSelection.h"
#include "ui/MemoRow.h"

// What a paint covers: the pixel rows [top, bottom) of a view whose first
// line and column in sight are `origin`, whose rows are `lineHeight` pixels
// high and which shows `fullColumns` whole columns.
struct MemoPaintArea {
  MemoCell origin;
  std::size_t fullColumns = 1;
  int lineHeight = 1;
  int top = 0;
  int bottom = 0;
};

// A run of bytes to draw, one column each, on row `row` of the view from
// column `column` of it on (both counted from the first in sight).
using MemoRunPainter = std::function<void(int row, std::size_t column, std::string_view bytes, bool selected)>;

// Hands `draw` every run of the rows the area covers, row by row, left to
// right; a row past the text's end or left of the view has none.
void PaintRows(const TextBuffer& buffer, const TextSelection& selection, const MemoPaintArea& area,
               const MemoRunPainter& draw);
