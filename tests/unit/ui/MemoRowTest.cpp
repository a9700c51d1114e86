// The arithmetic of a fixed-pitch view: where a click lands and how far the
// view scrolls to show the caret.
#include "ui/MemoRow.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(PositionAtPoint(buffer, {}, 6 * w - 1, 5, w, h), 6u);   // just left of the gap
  EXPECT_EQ(PositionAtPoint(buffer, {}, 6 * w + 3, 5, w, h), 6u);   // just right of it
  EXPECT_EQ(PositionAtPoint(buffer, {}, 6 * w + 4, 5, w, h), 7u);   // half a cell on: the next gap
  EXPECT_EQ(PositionAtPoint(buffer, {}, -30, 5, w, h), 0u);         // left of the line
  EXPECT_EQ(PositionAtPoint(buffer, {}, 500, 5, w, h), 11u);        // past its end, not into its break
  EXPECT_EQ(PositionAtPoint(buffer, {}, 40, h + 1, w, h), 13u);     // an empty line
  EXPECT_EQ(PositionAtPoint(buffer, {}, 8, 100 * h, w, h), 16u);    // below the last line
  EXPECT_EQ(PositionAtPoint(buffer, {1, 0}, 8, -1, w, h), 1u);      // above the view: the line before
  EXPECT_EQ(PositionAtPoint(buffer, {2, 0}, 8, -10 * h, w, h), 1u);  // above the first line
  EXPECT_EQ(PositionAtPoint(buffer, {0, 4}, 2 * w, 5, w, h), 6u);   // scrolled sideways
}

TEST(MemoGeometry, ScrollingJustFarEnoughToShowTheCaret) {
  TextBuffer buffer = Holding(Lines(100, 200));
  buffer.SetCaret(buffer.LineStart(50) + 30);
  EXPECT_EQ(CaretCell(buffer).line, 50u);
  EXPECT_EQ(CaretCell(buffer).column, 30u);
  // In sight already: no scrolling.
  EXPECT_EQ(OriginShowingCaret(buffer, {45, 10}, 10, 40).line, 45u);
  EXPECT_EQ(OriginShowingCaret(buffer, {45, 10}, 10, 40).column, 10u);
  // Below or above: the caret's line becomes the last or the first in sight.
  EXPECT_EQ(OriginShowingCaret(buffer, {0, 0}, 10, 40).line, 41u);
  EXPECT_EQ(OriginShowingCaret(buffer, {80, 0}, 10, 40).line, 50u);
  // Sideways a quarter view beyond, never before the first column.
  EXPECT_EQ(OriginShowingCaret(buffer, {50, 0}, 10, 20).column, 16u);
  EXPECT_EQ(OriginShowingCaret(buffer, {50, 100}, 10, 20).column, 25u);
  EXPECT_EQ(OriginShowingCaret(buffer, {50, 100}, 10, 200).column, 0u);
}

}  // namespace
