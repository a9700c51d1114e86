// What a view of a text area draws on one row: the part of a line that lies
// in the visible columns, and which of those bytes are selected. Shared by
// every backend's view.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ui/TextBuffer.h"

struct MemoRow {
  std::string bytes;          // from the first visible column on
  std::size_t selFrom = 0;    // the selected bytes are [selFrom, selTo)
  std::size_t selTo = 0;
};

// Line `line` from column `left`, at most `columns` bytes; nothing when the
// line does not reach that column.
std::optional<MemoRow> VisibleRow(const TextBuffer& buffer, std::size_t line, std::size_t left,
                                  std::size_t columns);
