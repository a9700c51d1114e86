/*
 * Checks caret moves, selections and edits over a text buffer by exact byte offsets. The table
 * tests build a fresh buffer and selection for each row, so no row depends on another, and the
 * trace names the row that failed. The selection works on the buffer it was constructed with:
 * edits go in through the selection and the result is read back from the buffer. The random test
 * instead keeps one buffer through 300 steps and repeats each step on a plain string, so an early
 * mistake would spoil every later comparison.
 */
#include "text/TextSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/unit/text/TextExpectations.h"

namespace {

using namespace std::string_literals;
using Direction = TextSelection::Direction;
using Motion = TextSelection::Motion;

enum class Edit { Type, Backspace, Delete };

// Offsets count bytes. Equal anchor and caret mean no selection, and the anchor may lie after the
// caret: 4 and 1 select "bcd" of "abcdef" backwards.
struct EditCase {
  const char* name;
  std::string text;
  std::size_t anchor, caret;
  Edit edit;
  // Read for Edit::Type alone; the other rows leave it empty.
  std::string typed;
  std::string expected;
  // An offset in the edited text, not in the original one.
  std::size_t caretAfter;
};

TEST(TextSelectionEdit, ExactTextAfterEachEdit) {
  // The s suffix keeps the bytes after a NUL; a plain literal would convert to a string that ends
  // there. In the joining row, deleting the b of "a\rb\n" leaves offset 2 inside the new CR LF, so
  // the caret is expected at 3.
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
    TextSelection selection(buffer);
    // The first call drops any selection and sets the anchor; the second, with true, moves the
    // caret alone. Swapping them would lose the selection.
    selection.SetCaret(c.anchor);
    selection.SetCaret(c.caret, true);
    switch (c.edit) {
      case Edit::Type: selection.ReplaceSelection(c.typed); break;
      case Edit::Backspace: selection.Delete(Direction::Backward); break;
      case Edit::Delete: selection.Delete(Direction::Forward); break;
    }
    ExpectMatches(buffer, c.expected);
    EXPECT_EQ(selection.Caret(), c.caretAfter);
    EXPECT_FALSE(selection.HasSelection());
  }
}

TEST(TextSelectionEdit, CutAndSelectAll) {
  // The offsets are e at 2, CR at 3, LF at 4, t at 5, so 2 to 6 holds "e\r\nt". Cutting it leaves
  // "on" and "wo" plus the NUL.
  TextBuffer buffer = Holding("one\r\ntwo\0"s);
  TextSelection selection(buffer);
  selection.SelectAll();
  EXPECT_EQ(selection.SelectedText(), "one\r\ntwo\0"s);
  selection.SetCaret(2);
  selection.SetCaret(6, true);
  EXPECT_EQ(selection.SelectedText(), "e\r\nt");
  // An empty replacement is how a selection is removed without a direction.
  selection.ReplaceSelection({});
  ExpectMatches(buffer, "onwo\0"s);
}

struct MotionCase {
  const char* name;
  std::size_t from;
  Motion motion;
  std::size_t to;
};

TEST(TextSelectionMove, Motions) {
  // Lines: "foo  bar" at 0, "x" at 10, "" at 12, "abcdefghij" at 13..23.
  const std::string text = "foo  bar\r\nx\n\rabcdefghij";
  // The break before the last line is a lone CR at 12, because LF followed by CR is two breaks.
  // Down from 6 wants column 6, but "x" is one byte long, so the caret lands at its end, 11. Word
  // motions stop at each side of a break instead of running through it.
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
    TextSelection selection(buffer);
    selection.SetCaret(c.from);
    // The 10 is the page height in lines. The text has only four lines, so PageDown from column 2
    // ends on the last one at 13 + 2 = 15.
    selection.Move(c.motion, false, 10);
    EXPECT_EQ(selection.Caret(), c.to);
    EXPECT_FALSE(selection.HasSelection());
  }
}

TEST(TextSelectionMove, UpAndDownAimAtTheColumnLastChosen) {
  TextBuffer buffer = Holding("abcdef\r\nab\r\nabcdef");
  TextSelection selection(buffer);
  // Column 5 doesn't exist in "ab", so the first Down stops at 8 + 2 = 10. The second must aim at
  // the remembered 5, not at the 2 it was cut to, and reaches 12 + 5 = 17.
  selection.SetCaret(5);
  selection.Move(Motion::Down);
  EXPECT_EQ(selection.Caret(), 10u);  // end of the short line
  selection.Move(Motion::Down);
  EXPECT_EQ(selection.Caret(), 17u);  // column 5 again
}

// Columns as shown, TABs reaching to the next stop. Lines: "ab\tcd" at 0 (the
// TAB spans columns 2 to 8), "abcdefghijk" at 7, "\t\tx" at 20.
TEST(TextSelectionMove, UpAndDownAimAtTheShownColumn) {
  const std::string text = "ab\tcd\r\nabcdefghijk\r\n\t\tx";
  // A target column inside a TAB goes to the nearer edge. Up from 10 aims at column 3, nearer to 2
  // than to 8, so offset 2; from 13 it is column 6, so offset 3. Column 5 is equally far from both
  // and takes the start. Two TABs reach column 16, past the 11 letters above, hence the line's end
  // at 18.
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
    TextSelection selection(buffer);
    selection.SetCaret(c.from);
    selection.Move(c.motion);
    EXPECT_EQ(selection.Caret(), c.to);
  }
}

TEST(TextSelectionMove, ShiftMotionsExtendTheSelection) {
  TextBuffer buffer = Holding("abc\r\ndef");
  TextSelection selection(buffer);
  selection.SetCaret(1);
  // Down keeps column 1 and goes from 1 to 6, Right adds one more, and the anchor stays at 1
  // throughout.
  selection.Move(Motion::Down, true);
  selection.Move(Motion::Right, true);
  EXPECT_EQ(selection.Anchor(), 1u);
  EXPECT_EQ(selection.SelectedText(), "bc\r\nde");
  // Left without Shift goes to the selection's start and drops it.
  selection.Move(Motion::Left);
  EXPECT_EQ(selection.Caret(), 1u);
  EXPECT_FALSE(selection.HasSelection());
}

TEST(TextSelectionMove, NeverBetweenCrAndLf) {
  TextBuffer buffer = Holding("a\r\nb");
  TextSelection selection(buffer);
  selection.SetCaret(2);
  // Offset 2 lies inside the CR LF and is pushed forward, while 99 is cut back to the text's size,
  // 4.
  EXPECT_EQ(selection.Caret(), 3u);
  selection.SetCaret(99);
  EXPECT_EQ(selection.Caret(), 4u);
}

TEST(TextSelectionMove, SelectWord) {
  TextBuffer buffer = Holding("say  hello\r\nx");
  TextSelection selection(buffer);
  selection.SelectWord(7);
  EXPECT_EQ(selection.SelectedText(), "hello");
  // A run of blanks counts as a word of its own, so offset 3 selects both spaces and neither
  // neighbour.
  selection.SelectWord(3);
  EXPECT_EQ(selection.SelectedText(), "  ");
}

// Many edits of every kind at random places in a text of several blocks,
// each checked against the same edit on a plain string.
TEST(TextSelectionEdit, RandomEditsMatchAPlainString) {
  // The fixed seed gives the same sequence in each run, so a failing step can be repeated.
  std::mt19937 random(20240611);
  // A braced list has no closing NUL, so sizeof gives exactly the eight bytes listed. CR and LF
  // are drawn separately, which makes pairs, lone ones and mixed runs.
  const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\0', '\xE9'};
  auto randomText = [&](std::size_t length) {
    std::string s(length, 'a');
    for (char& c : s) c = alphabet[random() % sizeof alphabet];
    return s;
  };
  // Includes n itself, so a position can be the very end, and an empty model never causes a modulo
  // by zero.
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % (n + 1)); };

  std::string model = randomText(150000);
  TextBuffer buffer = Holding(model);
  TextSelection selection(buffer);
  for (int step = 0; step < 300; ++step) {
    const std::size_t pos = below(model.size());
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0) {
      // Every tenth step may append up to 70000 bytes; the others stay at 20 or less to keep the
      // run short.
      const std::string text = randomText(below(step % 10 == 0 ? 70000 : 20));
      model += text;
      buffer.Append(text);
      // The append went straight to the buffer, so the selection must hear of it before the next
      // step uses it.
      selection.Appended();
    } else {
      selection.SetCaret(pos);
      selection.SetCaret(std::min(model.size(), pos + below(step % 10 == 1 ? 80000 : 8)), true);
      // Read back rather than computed from pos, since SetCaret may have moved either end out of a
      // CR LF. Both must be taken before the edit changes them.
      const std::size_t from = selection.SelStart();
      const std::size_t count = selection.SelLength();
      if (kind == 1) {
        const std::string text = randomText(below(30));
        selection.ReplaceSelection(text);
        model.replace(from, count, text);
      } else if (count > 0) {
        selection.Delete(Direction::Backward);
        model.erase(from, count);
      } else {
        const std::size_t caret = selection.Caret();
        if (kind == 2) {
          selection.Delete(Direction::Backward);
          // Without the check on caret, caret - 2 would wrap around and compare would throw.
          if (caret >= 2 && model.compare(caret - 2, 2, "\r\n") == 0) {
            model.erase(caret - 2, 2);
          } else if (caret > 0) {
            model.erase(caret - 1, 1);
          }
        } else {
          selection.Delete(Direction::Forward);
          // Also valid at the very end: compare then sees an empty piece, which doesn't match, and
          // the size check below leaves the model alone.
          if (model.compare(caret, 2, "\r\n") == 0) {
            model.erase(caret, 2);
          } else if (caret < model.size()) {
            model.erase(caret, 1);
          }
        }
      }
    }
    // Stops at the first fatal mismatch, as each later step builds on this one's text.
    ASSERT_NO_FATAL_FAILURE(ExpectMatches(buffer, model)) << "step " << step;
  }
}

}  // namespace
