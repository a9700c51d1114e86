/*
 * Recomputes line starts and widths from a plain string by a slow, direct scan and compares a
 * TextBuffer with them. The text is compared first, because every later expectation is derived
 * from the string. A failed ASSERT leaves only ExpectMatches, so the calling test runs on.
 */
#include "tests/unit/text/TextExpectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Line starts as the rules say: after every LF, and after every CR that no LF
// follows.
std::vector<std::size_t> ExpectedStarts(const std::string& text) {
  // Even an empty text has one line, starting at 0; "\r\r\n\n" gives 0, 1, 3, 4.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      starts.push_back(i + 1);
    }
  }
  return starts;
}

// The columns of a line as shown: a TAB reaches to the next multiple of 8.
std::size_t ShownColumns(std::string_view line) {
  std::size_t column = 0;
  // From column 2 a TAB leads to 8; from 8 it takes a whole stop, to 16.
  for (const char c : line) column = c == '\t' ? column + 8 - column % 8 : column + 1;
  return column;
}

}  // namespace

void ExpectMatches(const TextBuffer& buffer, const std::string& text) {
  ASSERT_EQ(buffer.Text(), text);
  std::string joined;
  for (const std::string_view piece : buffer.Pieces()) joined += piece;
  ASSERT_EQ(joined, text);
  ASSERT_EQ(buffer.Size(), text.size());
  const std::vector<std::size_t> starts = ExpectedStarts(text);
  ASSERT_EQ(buffer.LineCount(), starts.size());
  std::size_t longest = 0;
  for (std::size_t line = 0; line < starts.size(); ++line) {
    std::size_t end = text.size();
    if (line + 1 < starts.size()) {
      end = starts[line + 1] - 1;
      // In "a\r\nb" the next start is 3, so end goes from the LF at 2 back to the CR at 1.
      if (end > 0 && text[end] == '\n' && text[end - 1] == '\r') --end;
    }
    ASSERT_EQ(buffer.LineStart(line), starts[line]) << "line " << line;
    ASSERT_EQ(buffer.LineLength(line), end - starts[line]) << "line " << line;
    ASSERT_EQ(buffer.LineOf(starts[line]), line);
    // A break's last byte still belongs to the line it ends.
    if (starts[line] > 0) {
      ASSERT_EQ(buffer.LineOf(starts[line] - 1), line - 1);
    }
    const std::size_t width = ShownColumns(std::string_view(text).substr(starts[line], end - starts[line]));
    ASSERT_EQ(buffer.Column(end), width) << "line " << line;
    longest = std::max(longest, width);
  }
  ASSERT_EQ(buffer.LongestLine(), longest);
}

TextBuffer Holding(const std::string& text) {
  TextBuffer buffer;
  buffer.SetText(text);
  return buffer;
}
