// The paint loop both views draw with: which rows a paint covers and what
// each of them gets, plain and selected.
#include "ui/MemoPaint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines: "hello world" at 0, "ab" at 13, "" at 17, "last line" at 19; the
// selection runs from "world" to the "a".
TEST(MemoPaint, RowsInThePaintGetTheirRunsPlainAndSelected) {
  TextBuffer buffer;
  buffer.SetText("hello world\r\nab\r\n\r\nlast line");
  TextSelection selection(buffer);
  selection.SetCaret(6);
  selection.SetCaret(14, true);
  struct Case {
    const char* name;
    MemoPaintArea area;
    std::vector<std::string> runs;  // row@column:bytes, selected ones in brackets
  };
  const Case cases[] = {
      {"every row; an empty line has no run",
       {{0, 0}, 20, 10, 0, 40},
       {"0@0:hello ", "0@6:[world]", "1@0:[a]", "1@1:b", "3@0:last line"}},
      {"only the rows the pixels touch", {{0, 0}, 20, 10, 15, 21}, {"1@0:[a]", "1@1:b"}},
      {"scrolled, cut at the right, nothing past the last line", {{1, 1}, 3, 10, 0, 100}, {"0@0:b", "2@0:ast l"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> runs;
    PaintRows(buffer, selection, c.area, [&](int row, std::size_t column, std::string_view bytes, bool selected) {
      const std::string shown(bytes);
      runs.push_back(std::to_string(row) + "@" + std::to_string(column) + ":" + (selected ? "[" + shown + "]" : shown));
    });
    EXPECT_EQ(runs, c.runs);
  }
}

}  // namespace
