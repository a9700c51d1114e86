// A load read straight into the blocks must give what setting the normalised
// text gives: the same bytes, lines, longest line and last column, wherever the reads and
// the blocks happen to cut the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "text/LineBreaks.h"
#include "text/TextBuffer.h"

namespace {

constexpr std::size_t kBlock = std::size_t{64} << 10;

// Reads `text` in pieces of at most `piece` bytes.
TextBuffer::Source PiecesOf(const std::string& text, std::size_t piece) {
  return [&text, piece, at = std::size_t{0}](char* into, std::size_t room) mutable {
    const std::size_t n = std::min({piece, room, text.size() - at});
    text.copy(into, n, at);
    at += n;
    return n;
  };
}

std::string Repeat(const std::string& line, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

struct Case {
  const char* name;
  std::string text;
};

TEST(TextBufferLoad, GivesWhatSettingTheNormalisedTextGives) {
  const Case cases[] = {
      {"empty", ""},
      {"CR LF throughout, several blocks", Repeat("0001;+12.5;V\r\n", 5 * kBlock + 77)},
      {"lone LF and lone CR", "a\nb\rc\r\nd\n\re\r"},
      // Lone LFs grow a block past its size: the rest moves to the next one.
      {"a block of lone LFs", std::string(kBlock + 10, '\n') + "end"},
      {"a CR at a block's end and its LF in the next", std::string(kBlock - 1, 'x') + "\r\nyz\r"},
      {"a long line across blocks", std::string(3 * kBlock, 'w') + "\r\nshort"},
      {"NUL bytes", std::string("a\0b\nc", 5)},
      // Columns, not bytes: the TAB line is the longest, and the last line ends past a tab stop.
      {"TABs", "\t\t\tx\nabcdefghij\nab\tc"},
      {"a TAB in a later block", Repeat("0001;+12.5;V\r\n", 2 * kBlock) + "\t\t\t\t\t\t\t\t\t\t\r\nend"},
  };
  for (const Case& c : cases) {
    TextBuffer set;
    set.SetText(NormaliseLineBreaks(c.text));
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{1}}) {
      if (piece == 1 && c.text.size() > 100000) continue;
      SCOPED_TRACE(std::string(c.name) + ", read in pieces of " + std::to_string(piece));
      TextBuffer loaded;
      loaded.SetText("earlier text");
      ASSERT_TRUE(loaded.Load(c.text.size(), PiecesOf(c.text, piece), SIZE_MAX));
      EXPECT_TRUE(loaded.Text() == set.Text());
      ASSERT_EQ(loaded.LineCount(), set.LineCount());
      for (std::size_t line = 0; line < set.LineCount(); line += 1 + set.LineCount() / 50) {
        EXPECT_EQ(loaded.LineStart(line), set.LineStart(line));
      }
      EXPECT_EQ(loaded.LongestLine(), set.LongestLine());
      EXPECT_EQ(loaded.Column(loaded.Size()), set.Column(set.Size()));
    }
  }
}

// A large load lives in memory of its own: appends and edits after it work
// on its blocks like on any other.
TEST(TextBufferLoad, LargeLoadTakesAppendsAndEdits) {
  const std::string text = Repeat("0001;+12.5;V\n", 6 << 20);
  TextBuffer buffer;
  ASSERT_TRUE(buffer.Load(text.size(), PiecesOf(text, 1 << 20), SIZE_MAX));
  std::string expected = NormaliseLineBreaks(text);
  buffer.Append("\nnew");
  expected += "\nnew";
  buffer.Replace(5, 0, "X");
  expected.insert(5, 1, 'X');
  EXPECT_TRUE(buffer.Text() == expected);
  EXPECT_EQ(buffer.LineCount(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
  buffer.SetText("small");
  EXPECT_EQ(buffer.Text(), "small");
}

// A snapshot goes to another thread: what it holds stays as taken while the
// text changes and even when the load's memory has no block left.
TEST(TextBufferLoad, SnapshotStaysAsTaken) {
  for (const std::size_t bytes : {std::size_t{40}, std::size_t{6} << 20}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes loaded");
    const std::string text = Repeat("0001;+12.5;V\n", bytes);
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Load(text.size(), PiecesOf(text, 1 << 20), SIZE_MAX));
    buffer.Replace(2, 0, "edited");
    buffer.Append("\r\nnew");
    const std::string taken = buffer.Text();
    const TextSnapshot snapshot = buffer.Snapshot();
    buffer.Append("later");
    buffer.Replace(0, buffer.Size(), "all new");
    buffer.SetText("other");
    std::string held;
    for (const std::string_view piece : snapshot.pieces) held += piece;
    EXPECT_TRUE(held == taken);
  }
}

TEST(TextBufferLoad, RefusesPastTheLimitAndWhenReadingFails) {
  TextBuffer buffer;
  buffer.SetText("earlier");
  const std::string text = "a\nb\n";  // 6 bytes once the breaks are CR LF
  EXPECT_FALSE(buffer.Load(text.size(), PiecesOf(text, 100), 5));
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_TRUE(buffer.Load(text.size(), PiecesOf(text, 100), 6));

  const std::string big = Repeat("line\r\n", 5 << 20);
  const TextBuffer::Source failing = [&, source = PiecesOf(big, 1 << 20), calls = 0](char* into,
                                                                                     std::size_t room) mutable {
    if (++calls == 3) throw std::runtime_error("cannot read");
    return source(into, room);
  };
  EXPECT_THROW(buffer.Load(big.size(), failing, SIZE_MAX), std::runtime_error);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(buffer.LineCount(), 1u);
}

}  // namespace
