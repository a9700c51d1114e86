// The text area's model without a toolkit: every change reaches the view and
// the subscribers, and only real changes of the text count as edits.
#include "ui/MemoModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/SharedBytes.h"
#include "ui/MemoViewLink.h"

namespace {

using Direction = TextSelection::Direction;

// A view that only counts what it is told.
struct CountingLink final : MemoViewLink {
  // Called with the model when it is built and with null when it goes away.
  void Attach(MemoModel* m) override { attached = m; }
  void TextChanged() override { ++textChanges; }
  void CaretMoved() override { ++caretMoves; }
  void ScrollCaret() override { ++scrolls; }
  MemoModel* attached = nullptr;
  int textChanges = 0;
  int caretMoves = 0;
  int scrolls = 0;
};

// Each test starts with the same 14 bytes, the caret at 0, no selection and the counts of edits,
// text changes and caret moves at zero.
class Memo : public testing::Test {
 protected:
  Memo() {
    // Set before OnEdited is connected, so this text isn't counted as an edit. The link was
    // already listening, hence the reset of its counts afterwards.
    memo.SetText("one two\r\nthree");
    memo.OnEdited = [this] { ++edits; };
    link.textChanges = link.caretMoves = 0;
  }

  // Declared before memo so that it is still alive when the model detaches in its destructor.
  CountingLink link;
  MemoModel memo{link};
  int edits = 0;
};

TEST(MemoLink, AttachedForTheModelsLifetime) {
  CountingLink link;
  {
    // The inner block ends the model's life before the link's, which makes the detaching visible.
    MemoModel memo(link);
    EXPECT_EQ(link.attached, &memo);
  }
  EXPECT_EQ(link.attached, nullptr);
}

TEST_F(Memo, AnAppendIsNoEdit) {
  memo.Append("\r\nfour");
  // An empty append isn't even reported to the view, so the count stays at 1.
  memo.Append("");
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(link.textChanges, 1);
  EXPECT_EQ(memo.Text(), "one two\r\nthree\r\nfour");
}

TEST_F(Memo, AnAppendLeavesCaretAndSelection) {
  memo.SetCaret(2);
  memo.SetCaret(5, true);
  memo.Append("xyz\r\n");
  EXPECT_EQ(memo.Selection().SelStart(), 2u);
  EXPECT_EQ(memo.Selection().SelEnd(), 5u);
  EXPECT_EQ(memo.Selection().Caret(), 5u);
}

// Copied or received, an LF that completes a stored CR takes a caret between
// the two past it.
TEST_F(Memo, CaretAfterAStoredCrMovesPastTheArrivingLf) {
  for (const bool received : {false, true}) {
    SCOPED_TRACE(received ? "received" : "copied");
    memo.SetText("");
    memo.Append("ab\r");
    memo.SetCaret(3);
    // The three bytes are written into the chunk's free space first and published afterwards; only
    // the published bytes go to the model.
    ByteChunk chunk(3);
    std::string_view("\ncd").copy(chunk.Free(), 3);
    if (received) memo.Append(chunk.Publish(3));
    else memo.Append("\ncd");
    EXPECT_EQ(memo.Selection().Caret(), 4u);
    EXPECT_EQ(memo.Buffer().LineOf(memo.Selection().Caret()), 1u);
    EXPECT_EQ(memo.Text(), "ab\r\ncd");
  }
}

TEST_F(Memo, SetTextAndLoadPutTheCaretAtTheStart) {
  for (const bool load : {false, true}) {
    SCOPED_TRACE(load ? "Load" : "SetText");
    // Makes a selection from 3 to 5 first, since a caret still at 0 would prove nothing.
    memo.SetCaret(3);
    memo.SetCaret(5, true);
    if (load) {
      // The reader is called until it returns 0. std::exchange yields the old value of done, so
      // the first call delivers three bytes and the next one reports the end; mutable lets the
      // lambda change its own flag. The lone LF is stored as CR LF.
      memo.Load(3, [done = false](char* into, std::size_t) mutable {
        if (std::exchange(done, true)) return std::size_t{0};
        std::string_view("xy\n").copy(into, 3);
        return std::size_t{3};
      });
    } else {
      memo.SetText("xy\r\n");
    }
    EXPECT_EQ(memo.Selection().Caret(), 0u);
    EXPECT_FALSE(memo.Selection().HasSelection());
    EXPECT_EQ(memo.Text(), "xy\r\n");
  }
}

// Each row runs on the fixture's fresh model, so a row that needs a selection or another caret
// makes it first.
struct Change {
  const char* name;
  std::function<void(MemoModel&)> run;
  const char* text;  // afterwards
  // Expects exactly one announcement or none, to the subscriber and to the view alike.
  bool edit;         // announced as an edit
};

class Changes : public Memo, public testing::WithParamInterface<Change> {};

// Counting exactly one matters where a change has two parts: typing over a selection removes and
// inserts, but must be announced once.
TEST_P(Changes, EveryChangeOfTheTextAndNothingElseIsAnEdit) {
  GetParam().run(memo);
  EXPECT_EQ(memo.Text(), GetParam().text);
  EXPECT_EQ(edits, GetParam().edit ? 1 : 0);
  EXPECT_EQ(link.textChanges, GetParam().edit ? 1 : 0);
}

// Must equal the text the fixture sets; the rows that change nothing compare against it.
const char* const kSame = "one two\r\nthree";

INSTANTIATE_TEST_SUITE_P(
    Table, Changes,
    testing::Values(Change{"SetText", [](MemoModel& m) { m.SetText("x"); }, "x", true},
                    Change{"Typing", [](MemoModel& m) { m.TypeText("x"); }, "xone two\r\nthree", true},
                    Change{"TypingOverASelection",
                           [](MemoModel& m) {
                             // Offset 5 lies in "two", so typing "2" replaces that word only.
                             m.SelectWord(5);
                             m.TypeText("2");
                           },
                           "one 2\r\nthree", true},
                    Change{"Backspace",
                           [](MemoModel& m) {
                             m.CaretToEnd();
                             m.Delete(Direction::Backward);
                           },
                           "one two\r\nthre", true},
                    Change{"Delete", [](MemoModel& m) { m.Delete(Direction::Forward); }, "ne two\r\nthree", true},
                    Change{"Cut",
                           [](MemoModel& m) {
                             m.SelectAll();
                             EXPECT_EQ(m.Cut(), kSame);
                           },
                           "", true},
                    Change{"BackspaceAtTheStart", [](MemoModel& m) { m.Delete(Direction::Backward); }, kSame, false},
                    Change{"DeleteAtTheEnd",
                           [](MemoModel& m) {
                             m.CaretToEnd();
                             m.Delete(Direction::Forward);
                           },
                           kSame, false},
                    Change{"CutOfNothing", [](MemoModel& m) { EXPECT_EQ(m.Cut(), ""); }, kSame, false},
                    Change{"TypingNothing", [](MemoModel& m) { m.TypeText(""); }, kSame, false},
                    Change{"ReadOnlyTyping",
                           [](MemoModel& m) {
                             m.SetReadOnly(true);
                             EXPECT_FALSE(m.TypeText("x"));
                           },
                           kSame, false},
                    Change{"ReadOnlyCut",
                           [](MemoModel& m) {
                             m.SetReadOnly(true);
                             m.SelectAll();
                             // A refused cut returns an empty string although the whole text is
                             // selected, so a caller has nothing to put on a clipboard.
                             EXPECT_EQ(m.Cut(), "");
                           },
                           kSame, false},
                    Change{"ReadOnlyDelete",
                           [](MemoModel& m) {
                             m.SetReadOnly(true);
                             EXPECT_FALSE(m.Delete(Direction::Forward));
                           },
                           kSame, false},
                    Change{"TypingPastTheCapacity",
                           [](MemoModel& m) {
                             // The text holds 14 bytes, so x alone would fit but "xy" makes 16.
                             // The typing is refused whole rather than cut to what fits.
                             m.SetCapacity(15);
                             EXPECT_FALSE(m.TypeText("xy"));
                           },
                           kSame, false},
                    Change{"NothingToUndo", [](MemoModel& m) { EXPECT_FALSE(m.Undo()); }, kSame, false},
                    Change{"CaretMoves",
                           [](MemoModel& m) {
                             // Extending a selection, moving the caret and scrolling leave the
                             // text as it was, so none of them is an edit.
                             m.Move(TextSelection::Motion::Down, true);
                             m.SetCaret(2);
                             m.ScrollCaret();
                           },
                           kSame, false}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(Memo, EveryCaretOperationTellsTheView) {
  // The steps build on each other, and each is paired with the caret it must leave. "three" spans
  // 9 to 14, so selecting that word, selecting all and going to the end all finish at 14.
  const std::vector<std::pair<std::function<void()>, std::size_t>> steps = {
      {[&] { memo.SetCaret(2); }, 2},     {[&] { memo.Move(TextSelection::Motion::WordRight); }, 4},
      {[&] { memo.SelectWord(10); }, 14}, {[&] { memo.SelectAll(); }, 14},
      {[&] { memo.CaretToEnd(); }, 14},   {[&] { memo.Move(TextSelection::Motion::TextStart, true); }, 0},
  };
  int moves = 0;
  for (const auto& [step, caret] : steps) {
    step();
    // One notice for each call, even where the caret stays at 14.
    EXPECT_EQ(link.caretMoves, ++moves);
    EXPECT_EQ(memo.Selection().Caret(), caret);
  }
  // The last step extended from 14 back to 0, so the whole text is selected.
  EXPECT_EQ(memo.Selection().SelectedText(), kSame);
  memo.ScrollCaret();
  EXPECT_EQ(link.scrolls, 1);
  EXPECT_EQ(link.textChanges, 0);
}

TEST_F(Memo, AnUndoIsAnEdit) {
  memo.TypeText("x");
  memo.Undo();
  EXPECT_EQ(memo.Text(), kSame);
  // One for the typing and one for taking it back; a subscriber hears of both.
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(link.textChanges, 2);
}

// Each edit at a random place, then its undo and the undo of that, against
// the texts before and after.
TEST(MemoUndo, RandomEditsComeBackExactly) {
  struct NoView final : MemoViewLink {
    void Attach(MemoModel*) override {}
    void TextChanged() override {}
    void CaretMoved() override {}
    void ScrollCaret() override {}
  } view;
  MemoModel memo(view);
  // Mixes CR LF, lone CR, lone LF and breaks next to each other, so random edits often join or
  // split a pair.
  memo.SetText("ab\r\ncd\ref\n\rg\r\r\nh");
  std::mt19937 random(3);
  // Lone CR and LF can complete a break with a neighbouring byte, and the empty piece gives steps
  // that may change nothing.
  const std::vector<std::string> pieces = {"x", "\r\n", "\r", "\n", "yz\r\n\r\nw", ""};
  for (int step = 0; step < 400; ++step) {
    const std::size_t size = memo.Buffer().Size();
    // Adding 1 allows the end of the text and avoids a modulo by zero once the text is empty.
    memo.SetCaret(random() % (size + 1));
    // About half the time this extends from the first position; otherwise it just moves the caret,
    // so edits with and without a selection both occur.
    memo.SetCaret(random() % (size + 1), random() % 2 == 0);
    const std::string before = memo.Text();
    switch (random() % 5) {
      case 0: memo.TypeText(pieces[random() % pieces.size()]); break;
      case 1: memo.Paste(pieces[random() % pieces.size()]); break;
      case 2: memo.Delete(Direction::Backward); break;
      case 3: memo.Delete(Direction::Forward); break;
      default: memo.Cut(); break;
    }
    const std::string after = memo.Text();
    // After a step that changed nothing, an undo may still belong to an earlier one and would not
    // lead to this step's texts.
    if (!memo.CanUndo() || before == after) continue;
    ASSERT_TRUE(memo.Undo());
    ASSERT_EQ(memo.Text(), before) << "step " << step;
    // The second undo reverses the first. It also leaves the edited text in place, so the next
    // step starts from there.
    ASSERT_TRUE(memo.Undo());
    ASSERT_EQ(memo.Text(), after) << "step " << step;
  }
}

}  // namespace
