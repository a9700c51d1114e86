// Where bytes stand when a line is shown in a fixed pitch: one column each,
// and a TAB reaches on to the next tab stop, every 8 columns, as in the
// standard edit control.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::size_t kTabStop = 8;

// The column after `byte`, shown from `column` on.
constexpr std::size_t ColumnAfter(char byte, std::size_t column) {
  return byte == '\t' ? (column / kTabStop + 1) * kTabStop : column + 1;
}

// The column after `bytes` of one line, shown from `column` on.
constexpr std::size_t ColumnAfter(std::string_view bytes, std::size_t column) {
  for (const char byte : bytes) column = ColumnAfter(byte, column);
  return column;
}
