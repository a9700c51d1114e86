// What the keys and menu entries of the text area do, on the model alone:
// the text, the caret, the clipboard and the beep, as a person meets them.
#include "ui/MemoCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/MemoModel.h"
#include "ui/MemoViewLink.h"

namespace {

using namespace std::string_literals;
using Kind = MemoCommand::Kind;

// The model needs a link to be constructed. This one ignores all calls, so the tests judge the
// model and the outcome alone.
struct NoView final : MemoViewLink {
  void Attach(MemoModel*) override {}
  void TextChanged() override {}
  void CaretMoved() override {}
  void ScrollCaret() override {}
};

// A model, a clipboard and a count of beeps, driven key by key.
class Keys : public testing::Test {
 protected:
  // Does what the outcome asks for, in place of a real text area: RunCommand changes the model
  // itself but only reports beeps, clipboard text and scrolling. The clipboard is handed over as a
  // function, and a page is 10 lines.
  void Run(const MemoCommand& command) {
    const MemoOutcome outcome = RunCommand(memo, command, 10, [this] { return clipboard; });
    if (outcome.beep) ++beeps;
    // An outcome without clipboard text leaves the old content, which differs from one that
    // carries an empty string.
    if (outcome.clipboard) clipboard = *outcome.clipboard;
    scrolled += outcome.scrollLines;
  }
  // The assertion keeps an empty command from being dereferenced. It leaves only this helper, so
  // the test goes on after the failure.
  void Press(MemoKey key, bool shift = false, bool ctrl = false) {
    const auto command = CommandForKey(key, shift, ctrl);
    ASSERT_TRUE(command) << "the key does nothing";
    Run(*command);
  }
  void Ctrl(MemoKey key) { Press(key, false, true); }
  void Shift(MemoKey key) { Press(key, true, false); }
  // Sends one command per byte, as single key presses would. That a run of them undoes as one edit
  // is therefore the model's doing, not the helper's.
  void Type(const std::string& bytes) {
    for (const char c : bytes) Run(Typed(std::string(1, c)));
  }
  std::string Selected() const { return memo.Selection().SelectedText(); }

  // Must stay above memo: members are built in this order and destroyed in reverse, so the link
  // outlives the model that refers to it.
  NoView view;
  MemoModel memo{view};
  // Starts with text so that an unwanted write to the clipboard shows.
  std::string clipboard = "clip";
  int beeps = 0;
  long long scrolled = 0;
};

TEST_F(Keys, TypingAndDeleting) {
  Type("Hello");
  Press(MemoKey::Enter);
  Type("World");
  EXPECT_EQ(memo.Text(), "Hello\r\nWorld");
  Press(MemoKey::Home);
  Press(MemoKey::Backspace);  // takes the CR LF as one
  EXPECT_EQ(memo.Text(), "HelloWorld");
  // The caret is at 5 after the join, so this takes the W and leaves "orld" behind it to be
  // selected.
  Press(MemoKey::Delete);
  Press(MemoKey::Right, true, true);
  EXPECT_EQ(Selected(), "orld");
  Type("!");
  EXPECT_EQ(memo.Text(), "Hello!");
  // At the end there is nothing to delete; that is no refusal, so no beep.
  Press(MemoKey::Delete);
  EXPECT_EQ(beeps, 0);
}

TEST_F(Keys, CaretKeys) {
  memo.SetText("one two\r\nthree four\r\nfive");
  Ctrl(MemoKey::Right);
  EXPECT_EQ(memo.Selection().Caret(), 4u);
  // Column 4 of the first line becomes column 4 of the second, offset 9 + 4 = 13, which leaves out
  // the last e of "three".
  Press(MemoKey::Down, true);
  EXPECT_EQ(Selected(), "two\r\nthre");
  Press(MemoKey::End, true, true);
  Press(MemoKey::Left, true, true);
  EXPECT_EQ(Selected(), "two\r\nthree four\r\n");
  // With a selection, Left goes to its start at 4, not one step back from the caret.
  Press(MemoKey::Left);
  EXPECT_EQ(memo.Selection().Caret(), 4u);
  Ctrl(MemoKey::End);
  Press(MemoKey::Home, true);
  EXPECT_EQ(Selected(), "five");
  Ctrl(MemoKey::Home);
  EXPECT_EQ(memo.Selection().Caret(), 0u);
  Ctrl(MemoKey::A);
  EXPECT_EQ(Selected(), memo.Text());
}

TEST_F(Keys, PageKeysMoveTheCaretAndScrollByAPage) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line\r\n";
  memo.SetText(text);
  Press(MemoKey::PageDown);
  Press(MemoKey::PageDown);
  EXPECT_EQ(memo.Buffer().LineOf(memo.Selection().Caret()), 20u);
  EXPECT_EQ(scrolled, 20);
  Press(MemoKey::PageUp, true);
  EXPECT_EQ(memo.Buffer().LineOf(memo.Selection().Caret()), 10u);
  EXPECT_EQ(scrolled, 10);
  EXPECT_EQ(Selected().size(), 10 * 6u);
}

TEST_F(Keys, ClipboardChords) {
  memo.SetText("one two ");
  Press(MemoKey::Right, true, true);
  Ctrl(MemoKey::C);
  EXPECT_EQ(clipboard, "one ");
  Ctrl(MemoKey::End);
  Shift(MemoKey::Insert);
  EXPECT_EQ(memo.Text(), "one two one ");
  Press(MemoKey::Left, true, true);
  Press(MemoKey::Insert, false, true);
  EXPECT_EQ(clipboard, "one ");
  Shift(MemoKey::Delete);
  EXPECT_EQ(memo.Text(), "one two ");
  Ctrl(MemoKey::Home);
  Press(MemoKey::Right, true);
  Ctrl(MemoKey::X);
  EXPECT_EQ(clipboard, "o");
  EXPECT_EQ(memo.Text(), "ne two ");
  // Another program's text: its line breaks become CR LF.
  clipboard = "a\nb\rc\r\nd";
  // LF, CR and CR LF each become one CR LF; the pair already there isn't doubled.
  Ctrl(MemoKey::V);
  EXPECT_EQ(memo.Text(), "a\r\nb\r\nc\r\ndne two ");
  EXPECT_EQ(beeps, 0);
}

TEST_F(Keys, NothingToCopyCutOrPasteLeavesAllAsItWas) {
  memo.SetText("abc");
  // Without a selection, copy and cut don't empty the clipboard.
  Ctrl(MemoKey::C);
  Ctrl(MemoKey::X);
  EXPECT_EQ(clipboard, "clip");
  clipboard.clear();
  Ctrl(MemoKey::V);
  EXPECT_EQ(memo.Text(), "abc");
  EXPECT_EQ(beeps, 0);
}

// The Windows clipboard's text ends at a NUL: the rest would be lost.
TEST_F(Keys, NulBytesStayOutOfTheClipboard) {
  memo.SetText("a\0b\0"s);
  Ctrl(MemoKey::A);
  Ctrl(MemoKey::C);
  EXPECT_EQ(clipboard, "ab");
  // The cut removes all four bytes from the text, though only the two letters reach the clipboard.
  Ctrl(MemoKey::X);
  EXPECT_EQ(clipboard, "ab");
  EXPECT_EQ(memo.Text(), "");
}

TEST_F(Keys, ReadOnlyRefusesEveryEditWithABeepAndStillCopies) {
  memo.SetText("abc");
  memo.SetReadOnly(true);
  Type("x");
  Press(MemoKey::Enter);
  Press(MemoKey::Backspace);
  Press(MemoKey::Delete);
  Ctrl(MemoKey::V);
  Press(MemoKey::Right, true);
  Ctrl(MemoKey::X);
  Shift(MemoKey::Delete);
  // One beep each for x, Enter, Backspace, Delete, Ctrl+V, Ctrl+X and Shift+Delete. Shift+Right
  // only selects and is silent. The refused cuts must not touch the clipboard either.
  EXPECT_EQ(beeps, 7);
  EXPECT_EQ(memo.Text(), "abc");
  EXPECT_EQ(clipboard, "clip");
  Ctrl(MemoKey::C);
  EXPECT_EQ(clipboard, "a");
  EXPECT_EQ(beeps, 7);
}

TEST_F(Keys, TypingIntoAFullTextAreaBeeps) {
  memo.SetCapacity(3);
  // The first three bytes fill the capacity; only the fourth is refused.
  Type("abcd");
  EXPECT_EQ(memo.Text(), "abc");
  EXPECT_EQ(beeps, 1);
}

TEST_F(Keys, UndoTakesBackTheLastEditAndThenItself) {
  Type("Hello world");
  Ctrl(MemoKey::Z);  // a typed run is one edit
  EXPECT_EQ(memo.Text(), "");
  Ctrl(MemoKey::Z);
  EXPECT_EQ(Selected(), "Hello world");  // what came back is selected
  Ctrl(MemoKey::End);
  Type("!");
  Press(MemoKey::Left);
  Type("?");  // the caret moved: a new run
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "Hello world!");
  Ctrl(MemoKey::A);
  Ctrl(MemoKey::X);
  Ctrl(MemoKey::Z);
  EXPECT_EQ(Selected(), "Hello world!");
  // The caret is already at the end of the restored selection, so it can't go further and the
  // whole text stays selected for the typing that follows.
  Press(MemoKey::Right, true, true);
  Type("Bye ");  // over a selection: one edit
  EXPECT_EQ(memo.Text(), "Bye ");
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "Hello world!");
  Ctrl(MemoKey::End);
  Press(MemoKey::Backspace);
  Press(MemoKey::Backspace);
  Ctrl(MemoKey::Z);  // one level: the last Backspace only
  EXPECT_EQ(memo.Text(), "Hello world");
  Ctrl(MemoKey::End);
  clipboard = "x\ny";
  Ctrl(MemoKey::V);
  Press(MemoKey::Enter);
  // Enter is an edit apart from the paste before it: the first undo takes away only the final
  // break, the second puts it back.
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "Hello worldx\r\ny");
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "Hello worldx\r\ny\r\n");
  EXPECT_EQ(beeps, 0);
}

TEST_F(Keys, AnArrivalOrALoadLeavesNothingToUndo) {
  Type("typed");
  memo.Append("\r\narrived");
  // The append dropped the undo step, so this does nothing, and silently. Otherwise an undo could
  // act on a text that has since changed.
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "typed\r\narrived");
  Type("x");
  memo.SetText("loaded");
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "loaded");
  EXPECT_EQ(beeps, 0);
}

// A delete that joins a CR and an LF into one break, and its undo, which
// parts them again.
TEST_F(Keys, UndoAcrossABreakTheEditMade) {
  memo.SetText("a\rX\nb");
  memo.SetCaret(2);
  // Taking out the X turns three lines into two, since the CR and the LF around it now make one
  // break.
  Press(MemoKey::Delete);
  EXPECT_EQ(memo.Buffer().LineCount(), 2u);
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "a\rX\nb");
  EXPECT_EQ(memo.Buffer().LineCount(), 3u);
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "a\r\nb");
  Press(MemoKey::Left);
  EXPECT_EQ(memo.Selection().Caret(), 1u);  // never between the CR and the LF
}

TEST_F(Keys, ReadOnlyRefusesUndo) {
  Type("abc");
  memo.SetReadOnly(true);
  // There is an edit to undo here, so this is a refusal and beeps, unlike an undo with nothing to
  // take back.
  Ctrl(MemoKey::Z);
  EXPECT_EQ(memo.Text(), "abc");
  EXPECT_EQ(beeps, 1);
}

// Letters type unless Ctrl is held; Insert alone does nothing.
TEST(KeyMap, KeysTheTextAreaLeavesAlone) {
  for (const MemoKey key : {MemoKey::A, MemoKey::C, MemoKey::V, MemoKey::X, MemoKey::Z}) {
    EXPECT_FALSE(CommandForKey(key, false, false));
    EXPECT_FALSE(CommandForKey(key, true, false));
  }
  EXPECT_FALSE(CommandForKey(MemoKey::Insert, false, false));
}

TEST(ContextMenu, EntriesOnlyWhenTheyCanAct) {
  NoView view;
  MemoModel memo(view);
  // An empty text offers nothing to select, even with text on the clipboard.
  EXPECT_FALSE(CommandEnabled(memo, Kind::SelectAll, true));
  memo.SetText("abc");
  // The expected lists below follow this order.
  const std::vector<Kind> kinds = {Kind::Cut, Kind::Copy, Kind::Paste, Kind::Delete, Kind::SelectAll, Kind::Undo};
  auto enabled = [&](bool clipboardHasText) {
    std::vector<bool> result;
    for (const Kind kind : kinds) result.push_back(CommandEnabled(memo, kind, clipboardHasText));
    return result;
  };
  EXPECT_EQ(enabled(true), (std::vector<bool>{false, false, true, false, true, false}));
  EXPECT_EQ(enabled(false), (std::vector<bool>{false, false, false, false, true, false}));
  // Deleting everything and undoing it leaves the text selected and an undo that can itself be
  // undone, so all six entries apply.
  memo.SelectAll();
  memo.Delete(TextSelection::Direction::Forward);
  memo.Undo();
  EXPECT_EQ(enabled(true), (std::vector<bool>{true, true, true, true, true, true}));
  memo.SetReadOnly(true);
  // Read-only leaves just the entries that don't change the text: Copy and Select All.
  EXPECT_EQ(enabled(true), (std::vector<bool>{false, true, false, false, true, false}));
}

}  // namespace
