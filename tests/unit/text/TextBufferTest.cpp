#include "text/TextBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "system/SharedBytes.h"

namespace {

using namespace std::string_literals;
using Motion = TextBuffer::Motion;

// Line starts as the rules say: after every LF, and after every CR that no LF
// follows.
std::vector<std::size_t> ExpectedStarts(const std::string& text) {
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
  for (const char c : line) column = c == '\t' ? column + 8 - column % 8 : column + 1;
  return column;
}

// The buffer's bytes, its whole line index and its line widths against the
// plain rules.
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
      if (end > 0 && text[end] == '\n' && text[end - 1] == '\r') --end;
    }
    ASSERT_EQ(buffer.LineStart(line), starts[line]) << "line " << line;
    ASSERT_EQ(buffer.LineLength(line), end - starts[line]) << "line " << line;
    ASSERT_EQ(buffer.LineOf(starts[line]), line);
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

TEST(TextBufferIndex, MixedBreaksEachCountOnce) {
  const std::string cases[] = {
      "",
      "abc",
      "a\r\nb",
      "a\nb\rc\r\nd",
      "\n\r",         // LF CR: two breaks
      "\r\r\n\n",     // CR, CR LF, LF
      "end\r",        // a CR at the very end is a break
      "x\0y\r\n\0"s,  // NUL is an ordinary byte
      "\xE4\xF6\xFC\x80\r\n\xFF",
      "a\tb\r\n\t\t\r1234567\t8\n12345678\t",  // TABs to the next stop, a whole one from a stop
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectMatches(Holding(text), text);
  }
}

TEST(TextBufferIndex, SameIndexWhateverTheAppendsSplit) {
  const std::string text = "ab\r\ncd\ref\n\rg\r\r\n\0h\t\ti\r"s;
  for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
      TextBuffer buffer;
      buffer.Append(text.substr(0, cut1));
      buffer.Append(text.substr(cut1, cut2 - cut1));
      buffer.Append(text.substr(cut2));
      SCOPED_TRACE(testing::Message() << "cuts " << cut1 << ", " << cut2);
      ExpectMatches(buffer, text);
    }
  }
}

// The buffer keeps its bytes in blocks of 64 KiB; a CR LF must stay one break
// wherever it falls against a block's end, however the text arrived.
TEST(TextBufferIndex, BreaksAtBlockBoundaries) {
  const std::size_t block = std::size_t{64} << 10;
  for (std::size_t at = block - 3; at <= block + 2; ++at) {
    const std::string text = std::string(at, 'x') + "\r\n" + std::string(100, 'y') + "\r";
    SCOPED_TRACE(testing::Message() << "CR at " << at);
    ExpectMatches(Holding(text), text);

    TextBuffer split;  // CR and LF in different appends
    split.Append(text.substr(0, at + 1));
    split.Append(text.substr(at + 1));
    ExpectMatches(split, text);

    TextBuffer bytewise;
    for (std::size_t i = 0; i < text.size(); i += 997) bytewise.Append(text.substr(i, 997));
    ExpectMatches(bytewise, text);
  }
}

// An edit that puts a CR before an LF at a block's edge joins them.
TEST(TextBufferIndex, EditsJoiningBreaksAtBlockBoundaries) {
  const std::size_t block = std::size_t{64} << 10;
  for (std::size_t at = block - 2; at <= block + 1; ++at) {
    std::string text = std::string(at, 'x') + "\rZ\n" + std::string(block, 'y');
    TextBuffer buffer = Holding(text);
    buffer.SetCaret(at + 1);
    buffer.DeleteForward();  // the Z between CR and LF
    text.erase(at + 1, 1);
    SCOPED_TRACE(testing::Message() << "CR at " << at);
    ExpectMatches(buffer, text);
    EXPECT_EQ(buffer.Caret(), at + 2);  // past the pair, not inside it
  }
}

// Long lines across blocks, with TABs in some blocks only: widths stay right
// when loaded, when arriving in pieces, and when an edit brings a TAB into a
// block that had none.
TEST(TextBufferIndex, WidthsOfLongLinesWithTabs) {
  const std::size_t block = std::size_t{64} << 10;
  std::string text = std::string(block + 5, 'x') + "\t" + std::string(block, 'y') + "\r\n";
  for (int i = 0; i < 20000; ++i) text += "ab\t";
  text += std::string(block, 'z');
  ExpectMatches(Holding(text), text);

  TextBuffer pieces;
  for (std::size_t i = 0; i < text.size(); i += 997) pieces.Append(text.substr(i, 997));
  ExpectMatches(pieces, text);

  pieces.SetCaret(text.size() - 3);
  pieces.ReplaceSelection("\t");
  pieces.Append("\tend");
  text = text.substr(0, text.size() - 3) + "\t" + text.substr(text.size() - 3) + "\tend";
  ExpectMatches(pieces, text);
}

enum class Edit { Type, Backspace, Delete };

struct EditCase {
  const char* name;
  std::string text;
  std::size_t anchor, caret;
  Edit edit;
  std::string typed;
  std::string expected;
  std::size_t caretAfter;
};

TEST(TextBufferEdit, ExactTextAfterEachEdit) {
  const EditCase cases[] = {
      {"Enter types CR LF", "ab", 1, 1, Edit::Type, "\r\n", "a\r\nb", 3},
      {"typing replaces the selection", "hello world", 0, 5, Edit::Type, "bye", "bye world", 3},
      {"typing NUL keeps it", "ab", 1, 1, Edit::Type, "\0"s, "a\0b"s, 2},
      {"Backspace takes CR LF whole", "a\r\nb", 3, 3, Edit::Backspace, "", "ab", 1},
      {"Backspace takes a lone CR", "a\rb", 2, 2, Edit::Backspace, "", "ab", 1},
      {"Backspace takes a lone LF", "a\nb", 2, 2, Edit::Backspace, "", "ab", 1},
      {"Backspace at the start does nothing", "ab", 0, 0, Edit::Backspace, "", "ab", 0},
      {"Backspace takes the selection", "abcdef", 4, 1, Edit::Backspace, "", "aef", 1},
      {"Delete takes CR LF whole", "a\r\nb", 1, 1, Edit::Delete, "", "ab", 1},
      {"Delete at the end does nothing", "ab", 2, 2, Edit::Delete, "", "ab", 2},
      {"Delete takes a NUL", "a\0b"s, 1, 1, Edit::Delete, "", "ab", 1},
      {"Delete between CR and LF joins them", "a\rb\n", 2, 2, Edit::Delete, "", "a\r\n", 3},
      {"a typed LF after a CR makes one break", "a\r", 2, 2, Edit::Type, "\n", "a\r\n", 3},
      {"a selection across CR LF", "ab\r\ncd", 1, 5, Edit::Type, "X", "aXd", 2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer = Holding(c.text);
    buffer.SetCaret(c.anchor);
    buffer.SetCaret(c.caret, true);
    switch (c.edit) {
      case Edit::Type: buffer.ReplaceSelection(c.typed); break;
      case Edit::Backspace: buffer.DeleteBackward(); break;
      case Edit::Delete: buffer.DeleteForward(); break;
    }
    ExpectMatches(buffer, c.expected);
    EXPECT_EQ(buffer.Caret(), c.caretAfter);
    EXPECT_FALSE(buffer.HasSelection());
  }
}

TEST(TextBufferEdit, CutAndSelectAll) {
  TextBuffer buffer = Holding("one\r\ntwo\0"s);
  buffer.SelectAll();
  EXPECT_EQ(buffer.SelectedText(), "one\r\ntwo\0"s);
  buffer.SetCaret(2);
  buffer.SetCaret(6, true);
  EXPECT_EQ(buffer.SelectedText(), "e\r\nt");
  buffer.ReplaceSelection({});
  ExpectMatches(buffer, "onwo\0"s);
}

struct MotionCase {
  const char* name;
  std::size_t from;
  Motion motion;
  std::size_t to;
};

TEST(TextBufferCaret, Motions) {
  // Lines: "foo  bar" at 0, "x" at 10, "" at 12, "abcdefghij" at 13..23.
  const std::string text = "foo  bar\r\nx\n\rabcdefghij";
  const MotionCase cases[] = {
      {"Right steps over CR LF", 8, Motion::Right, 10},
      {"Left steps over CR LF", 10, Motion::Left, 8},
      {"Right over a lone LF", 11, Motion::Right, 12},
      {"Left at the start stays", 0, Motion::Left, 0},
      {"Right at the end stays", 23, Motion::Right, 23},
      {"Down keeps the column where it can", 6, Motion::Down, 11},
      {"Up from the last line", 20, Motion::Up, 12},
      {"Up on the first line stays", 3, Motion::Up, 3},
      {"Down on the last line stays", 20, Motion::Down, 20},
      {"Home", 6, Motion::LineStart, 0},
      {"End", 1, Motion::LineEnd, 8},
      {"Ctrl+Home", 20, Motion::TextStart, 0},
      {"Ctrl+End", 3, Motion::TextEnd, 23},
      {"word right skips the word and the blanks", 0, Motion::WordRight, 5},
      {"word right to the line's end", 5, Motion::WordRight, 8},
      {"word right over a break", 8, Motion::WordRight, 10},
      {"word left over a break", 10, Motion::WordLeft, 8},
      {"word left to the word's start", 8, Motion::WordLeft, 5},
      {"word left over blanks", 5, Motion::WordLeft, 0},
      {"page down stops at the last line", 2, Motion::PageDown, 15},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer = Holding(text);
    buffer.SetCaret(c.from);
    buffer.Move(c.motion, false, 10);
    EXPECT_EQ(buffer.Caret(), c.to);
    EXPECT_FALSE(buffer.HasSelection());
  }
}

TEST(TextBufferCaret, UpAndDownAimAtTheColumnLastChosen) {
  TextBuffer buffer = Holding("abcdef\r\nab\r\nabcdef");
  buffer.SetCaret(5);
  buffer.Move(Motion::Down);
  EXPECT_EQ(buffer.Caret(), 10u);  // end of the short line
  buffer.Move(Motion::Down);
  EXPECT_EQ(buffer.Caret(), 17u);  // column 5 again
}

// Columns as shown, TABs reaching to the next stop. Lines: "ab\tcd" at 0 (the
// TAB spans columns 2 to 8), "abcdefghijk" at 7, "\t\tx" at 20.
TEST(TextBufferCaret, UpAndDownAimAtTheShownColumn) {
  const std::string text = "ab\tcd\r\nabcdefghijk\r\n\t\tx";
  const MotionCase cases[] = {
      {"Down from after a TAB to its column", 3, Motion::Down, 15},
      {"Up past the TAB's space", 16, Motion::Up, 4},
      {"Up into the TAB's nearer start", 10, Motion::Up, 2},
      {"Up into the TAB's nearer end", 13, Motion::Up, 3},
      {"Up to the middle of the TAB: its start", 12, Motion::Up, 2},
      {"Down from mid-line into a leading TAB", 10, Motion::Down, 20},
      {"Down to the TAB's end", 15, Motion::Down, 21},
      {"Up from after two TABs to the line's end", 22, Motion::Up, 18},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer buffer = Holding(text);
    buffer.SetCaret(c.from);
    buffer.Move(c.motion);
    EXPECT_EQ(buffer.Caret(), c.to);
  }
}

TEST(TextBufferCaret, ShiftMotionsExtendTheSelection) {
  TextBuffer buffer = Holding("abc\r\ndef");
  buffer.SetCaret(1);
  buffer.Move(Motion::Down, true);
  buffer.Move(Motion::Right, true);
  EXPECT_EQ(buffer.Anchor(), 1u);
  EXPECT_EQ(buffer.SelectedText(), "bc\r\nde");
  // Left without Shift goes to the selection's start and drops it.
  buffer.Move(Motion::Left);
  EXPECT_EQ(buffer.Caret(), 1u);
  EXPECT_FALSE(buffer.HasSelection());
}

TEST(TextBufferCaret, NeverBetweenCrAndLf) {
  TextBuffer buffer = Holding("a\r\nb");
  buffer.SetCaret(2);
  EXPECT_EQ(buffer.Caret(), 3u);
  buffer.SetCaret(99);
  EXPECT_EQ(buffer.Caret(), 4u);
}

TEST(TextBufferCaret, SelectWord) {
  TextBuffer buffer = Holding("say  hello\r\nx");
  buffer.SelectWord(7);
  EXPECT_EQ(buffer.SelectedText(), "hello");
  buffer.SelectWord(3);
  EXPECT_EQ(buffer.SelectedText(), "  ");
}

TEST(TextBufferAppend, CaretAndSelectionStay) {
  TextBuffer buffer = Holding("abcdef");
  buffer.SetCaret(2);
  buffer.SetCaret(5, true);
  buffer.Append("xyz\r\n");
  EXPECT_EQ(buffer.SelStart(), 2u);
  EXPECT_EQ(buffer.SelEnd(), 5u);
  EXPECT_EQ(buffer.Caret(), 5u);
}

// Received bytes are kept where they arrived. Wherever a block ends, and
// whether the LF that completes a CR arrives in the same memory or in new
// memory, the text, its index and its widths are those of the bytes, and a
// snapshot keeps what it was taken with while the text grows and is edited.
TEST(TextBufferAppend, SharedBytesAtBlockEdges) {
  const std::size_t block = std::size_t{64} << 10;
  for (const bool sameMemory : {true, false}) {
    for (std::size_t at = block - 3; at <= block + 2; ++at) {
      const std::string text = std::string(at, 'x') + "\r\n\ty\r\n" + std::string(100, 'z') + "\tw\r";
      SCOPED_TRACE(testing::Message() << "CR at " << at << (sameMemory ? ", one chunk" : ", a new chunk for the LF"));
      auto chunk = std::make_unique<ByteChunk>(text.size());
      auto receive = [&](std::string_view bytes) {
        if (chunk->Room() < bytes.size()) chunk = std::make_unique<ByteChunk>(bytes.size());
        bytes.copy(chunk->Free(), bytes.size());
        return chunk->Publish(bytes.size());
      };
      TextBuffer buffer;
      buffer.Append(receive(std::string_view(text).substr(0, 7)));
      buffer.Append(receive(std::string_view(text).substr(7, at + 1 - 7)));
      const TextSnapshot snapshot = buffer.Snapshot();
      if (!sameMemory) chunk = std::make_unique<ByteChunk>(text.size());
      buffer.Append(receive(std::string_view(text).substr(at + 1, 5)));
      buffer.Append(receive(std::string_view(text).substr(at + 6)));
      ExpectMatches(buffer, text);
      buffer.ReplaceRange(at - 2, 4, "\t");
      std::string held;
      for (const std::string_view piece : snapshot.pieces) held += piece;
      EXPECT_EQ(held, text.substr(0, at + 1));
    }
  }
}

TEST(TextBufferAppend, CaretAfterAStoredCrMovesPastTheArrivingLf) {
  TextBuffer buffer;
  buffer.Append("ab\r");
  buffer.SetCaret(3);
  buffer.Append("\ncd");
  EXPECT_EQ(buffer.Caret(), 4u);
  EXPECT_EQ(buffer.LineOf(buffer.Caret()), 1u);
  ExpectMatches(buffer, "ab\r\ncd");
}

TEST(TextBufferAppend, SetTextPutsTheCaretAtTheStart) {
  TextBuffer buffer = Holding("abc");
  buffer.SetCaret(3);
  buffer.SetText("xy\r\n");
  EXPECT_EQ(buffer.Caret(), 0u);
  EXPECT_FALSE(buffer.HasSelection());
  ExpectMatches(buffer, "xy\r\n");
}

// Many edits of every kind at random places in a text of several blocks,
// each checked against the same edit on a plain string.
TEST(TextBufferEdit, RandomEditsMatchAPlainString) {
  std::mt19937 random(20240611);
  const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\0', '\xE9'};
  auto randomText = [&](std::size_t length) {
    std::string s(length, 'a');
    for (char& c : s) c = alphabet[random() % sizeof alphabet];
    return s;
  };
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % (n + 1)); };

  std::string model = randomText(150000);
  TextBuffer buffer = Holding(model);
  for (int step = 0; step < 300; ++step) {
    const std::size_t pos = below(model.size());
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0) {
      const std::string text = randomText(below(step % 10 == 0 ? 70000 : 20));
      model += text;
      buffer.Append(text);
    } else {
      buffer.SetCaret(pos);
      buffer.SetCaret(std::min(model.size(), pos + below(step % 10 == 1 ? 80000 : 8)), true);
      const std::size_t from = buffer.SelStart();
      const std::size_t count = buffer.SelLength();
      if (kind == 1) {
        const std::string text = randomText(below(30));
        buffer.ReplaceSelection(text);
        model.replace(from, count, text);
      } else if (count > 0) {
        buffer.DeleteBackward();
        model.erase(from, count);
      } else {
        const std::size_t caret = buffer.Caret();
        if (kind == 2) {
          buffer.DeleteBackward();
          if (caret >= 2 && model.compare(caret - 2, 2, "\r\n") == 0) {
            model.erase(caret - 2, 2);
          } else if (caret > 0) {
            model.erase(caret - 1, 1);
          }
        } else {
          buffer.DeleteForward();
          if (model.compare(caret, 2, "\r\n") == 0) {
            model.erase(caret, 2);
          } else if (caret < model.size()) {
            model.erase(caret, 1);
          }
        }
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectMatches(buffer, model)) << "step " << step;
  }
}

}  // namespace
