// The arithmetic of a fixed-pitch view: where a click lands and how far the
// view scrolls to show the caret.
#include "ui/MemoRow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TextBuffer Holding(const std::string& text) {
  TextBuffer buffer;
  buffer.SetText(text);
  return buffer;
}

// `count` lines of `width` bytes each, CR LF after each.
std::string Lines(std::size_t count, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string(width, 'x') + "\r\n";
  return text;
}

// Lines: "hello world" at 0, "" at 13, "ab" at 15.
TEST(MemoGeometry, PointsNameTheNearestGapOfTheirLine) {
  const TextBuffer buffer = Holding("hello world\r\n\r\nab");
  const double w = 8;
  const double h = 16;
  EXPECT_EQ(PositionAtPoint(buffer, {}, 6 * w - 1, 5, w, h), 6u);    // just left of the gap
  EXPECT_EQ(PositionAtPoint(buffer, {}, 6 * w + 3, 5, w, h), 6u);    // just right of it
  EXPECT_EQ(PositionAtPoint(buffer, {}, 6 * w + 4, 5, w, h), 7u);    // half a cell on: the next gap
  EXPECT_EQ(PositionAtPoint(buffer, {}, -30, 5, w, h), 0u);          // left of the line
  EXPECT_EQ(PositionAtPoint(buffer, {}, 500, 5, w, h), 11u);         // past its end, not into its break
  EXPECT_EQ(PositionAtPoint(buffer, {}, 40, h + 1, w, h), 13u);      // an empty line
  EXPECT_EQ(PositionAtPoint(buffer, {}, 8, 100 * h, w, h), 16u);     // below the last line
  EXPECT_EQ(PositionAtPoint(buffer, {1, 0}, 8, -1, w, h), 1u);       // above the view: the line before
  EXPECT_EQ(PositionAtPoint(buffer, {2, 0}, 8, -10 * h, w, h), 1u);  // above the first line
  EXPECT_EQ(PositionAtPoint(buffer, {0, 4}, 2 * w, 5, w, h), 6u);    // scrolled sideways
}

// "ab\tcd": the TAB's space spans columns 2 to 8, "cd" stands at 8 and 9.
TEST(MemoGeometry, ATabIsBlankSpaceToTheNextStop) {
  struct RowCase {
    const char* name;
    std::size_t left, columns, selFrom, selTo;
    std::optional<std::string> shown;
    std::size_t shownFrom, shownTo;
  };
  const RowCase cases[] = {
      {"the whole line", 0, 20, 0, 0, "ab      cd", 0, 0},
      {"from inside the TAB's space", 4, 20, 0, 0, "    cd", 0, 0},
      {"from the TAB's end", 8, 20, 0, 0, "cd", 0, 0},
      {"past the line's end", 10, 20, 0, 0, std::nullopt, 0, 0},
      {"cut inside the TAB's space", 0, 5, 0, 0, "ab   ", 0, 0},
      {"a selected TAB is its whole space", 0, 20, 2, 3, "ab      cd", 2, 8},
      {"a selection from inside the view", 4, 20, 2, 4, "    cd", 0, 5},
      {"a selection before the view", 9, 20, 0, 3, "d", 0, 0},
      {"a selection past the view", 0, 5, 3, 5, "ab   ", 5, 5},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer = Holding("ab\tcd\r\n");
    TextSelection selection(buffer);
    selection.SetCaret(c.selFrom);
    selection.SetCaret(c.selTo, true);
    const auto row = VisibleRow(buffer, selection, 0, c.left, c.columns);
    ASSERT_EQ(row.has_value(), c.shown.has_value());
    if (!row) continue;
    EXPECT_EQ(row->bytes, *c.shown);
    EXPECT_EQ(row->selFrom, c.shownFrom);
    EXPECT_EQ(row->selTo, c.shownTo);
  }
}

// A click in a TAB's space lands on its nearer side; after the TAB the caret
// stands at the stop.
TEST(MemoGeometry, ClicksAndTheCaretAroundATab) {
  TextBuffer buffer = Holding("ab\tcd");
  const double w = 8;
  const double h = 16;
  struct ClickCase {
    std::size_t left;
    double column;  // from the first column in sight
    std::size_t pos;
  };
  const ClickCase cases[] = {
      {0, 2.4, 2}, {0, 4.4, 2}, {0, 5.6, 3}, {0, 7.9, 3},
      {0, 9.6, 5}, {0, 30, 5},  {4, 0.3, 2}, {4, 3.4, 3},  // scrolled into the TAB's space
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.left << " + " << c.column);
    EXPECT_EQ(PositionAtPoint(buffer, {0, c.left}, c.column * w, 5, w, h), c.pos);
  }
  TextSelection selection(buffer);
  selection.SetCaret(3);
  EXPECT_EQ(CaretCell(buffer, selection).column, 8u);
  selection.SetCaret(5);
  EXPECT_EQ(CaretCell(buffer, selection).column, 10u);
  EXPECT_EQ(buffer.LongestLine(), 10u);
}

TEST(MemoGeometry, ScrollingJustFarEnoughToShowTheCaret) {
  TextBuffer buffer = Holding(Lines(100, 200));
  TextSelection selection(buffer);
  selection.SetCaret(buffer.LineStart(50) + 30);
  EXPECT_EQ(CaretCell(buffer, selection).line, 50u);
  EXPECT_EQ(CaretCell(buffer, selection).column, 30u);
  // In sight already: no scrolling.
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {45, 10}, 10, 40).line, 45u);
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {45, 10}, 10, 40).column, 10u);
  // Below or above: the caret's line becomes the last or the first in sight.
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {0, 0}, 10, 40).line, 41u);
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {80, 0}, 10, 40).line, 50u);
  // Sideways a quarter view beyond, never before the first column.
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {50, 0}, 10, 20).column, 16u);
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {50, 100}, 10, 20).column, 25u);
  EXPECT_EQ(OriginShowingCaret(buffer, selection, {50, 100}, 10, 200).column, 0u);
}

}  // namespace
