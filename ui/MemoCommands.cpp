/*
 * Turns a key into a MemoCommand and runs that command against the MemoModel, then reports what is
 * left for the view: a beep, bytes for the clipboard, scrolling. No state is kept here between
 * calls. Whether an edit is allowed is the model's decision, and its false comes back as the beep.
 * Typed and pasted text has its line breaks normalised on the way in.
 */
#include "ui/MemoCommands.h"

#include <algorithm>

#include "text/LineBreaks.h"
#include "ui/MemoModel.h"

namespace {

using Kind = MemoCommand::Kind;
using Motion = TextSelection::Motion;

MemoCommand Command(Kind kind) { return MemoCommand{kind, {}, false, {}}; }

MemoCommand Moving(Motion motion, bool extend) { return MemoCommand{Kind::Move, motion, extend, {}}; }

// The clipboard's text ends at its first NUL on Windows, which would lose
// the rest of the copy; so NUL bytes stay out of it on every system.
std::string ForClipboard(std::string bytes) {
  // std::remove only moves the kept bytes forward and returns their new end; the erase then cuts
  // off the leftover tail.
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  return bytes;
}

// A refused edit beeps and still brings the caret into sight.
MemoOutcome AfterEdit(bool done) { return MemoOutcome{!done, std::nullopt, 0, true}; }

}  // namespace

std::optional<MemoCommand> CommandForKey(MemoKey key, bool shift, bool ctrl) {
  switch (key) {
    case MemoKey::Left: return Moving(ctrl ? Motion::WordLeft : Motion::Left, shift);
    case MemoKey::Right: return Moving(ctrl ? Motion::WordRight : Motion::Right, shift);
    case MemoKey::Up: return Moving(Motion::Up, shift);
    case MemoKey::Down: return Moving(Motion::Down, shift);
    case MemoKey::Home: return Moving(ctrl ? Motion::TextStart : Motion::LineStart, shift);
    case MemoKey::End: return Moving(ctrl ? Motion::TextEnd : Motion::LineEnd, shift);
    case MemoKey::PageUp: return Moving(Motion::PageUp, shift);
    case MemoKey::PageDown: return Moving(Motion::PageDown, shift);
    case MemoKey::Enter: return Typed(std::string(TextBuffer::kLineBreak));
    case MemoKey::Backspace: return Command(Kind::Backspace);
    // Shift+Delete without a selection does nothing, as Cut does, rather than deleting a
    // character.
    case MemoKey::Delete: return Command(shift ? Kind::Cut : Kind::Delete);
    // Ctrl is tested first, so Ctrl+Shift+Insert copies.
    case MemoKey::Insert:
      if (ctrl) return Command(Kind::Copy);
      if (shift) return Command(Kind::Paste);
      return std::nullopt;
    case MemoKey::A: return ctrl ? std::optional(Command(Kind::SelectAll)) : std::nullopt;
    case MemoKey::C: return ctrl ? std::optional(Command(Kind::Copy)) : std::nullopt;
    case MemoKey::V: return ctrl ? std::optional(Command(Kind::Paste)) : std::nullopt;
    case MemoKey::X: return ctrl ? std::optional(Command(Kind::Cut)) : std::nullopt;
    case MemoKey::Z: return ctrl ? std::optional(Command(Kind::Undo)) : std::nullopt;
  }
  return std::nullopt;
}

MemoCommand Typed(std::string bytes) { return MemoCommand{Kind::Type, {}, false, std::move(bytes)}; }

MemoOutcome RunCommand(MemoModel& memo, const MemoCommand& command, std::size_t pageLines,
                       const std::function<std::string()>& clipboardText) {
  const TextSelection& selection = memo.Selection();
  switch (command.kind) {
    case Kind::Move: {
      memo.Move(command.motion, command.extend, pageLines);
      const auto page = static_cast<long long>(pageLines);
      // With 20 lines in sight PageUp gives -20 and PageDown 20. The cast to a signed type has to
      // come before the minus, because negating a size_t wraps to a huge value.
      const long long scroll = command.motion == Motion::PageUp ? -page : command.motion == Motion::PageDown ? page : 0;
      return MemoOutcome{false, std::nullopt, scroll, true};
    }
    case Kind::SelectAll: memo.SelectAll(); return MemoOutcome{false, std::nullopt, 0, true};
    case Kind::Copy:
      if (!selection.HasSelection()) return {};
      return MemoOutcome{false, ForClipboard(selection.SelectedText()), 0, false};
    case Kind::Cut: {
      if (!selection.HasSelection()) return {};
      std::string cut = memo.Cut();
      // A selection was there, so an empty result means the model refused: beep, and leave the
      // clipboard as it is.
      if (cut.empty()) return AfterEdit(false);
      MemoOutcome outcome = AfterEdit(true);
      outcome.clipboard = ForClipboard(std::move(cut));
      return outcome;
    }
    case Kind::Paste: {
      const std::string text = clipboardText ? clipboardText() : std::string();
      // Stops here because pasting nothing over a selection would delete it.
      if (text.empty()) return {};
      return AfterEdit(memo.Paste(NormaliseLineBreaks(text)));
    }
    case Kind::Type: return AfterEdit(memo.TypeText(NormaliseLineBreaks(command.bytes)));
    // The model returns false only when read-only, so Backspace with nothing to remove stays
    // silent.
    case Kind::Backspace: return AfterEdit(memo.Delete(TextSelection::Direction::Backward));
    case Kind::Delete: return AfterEdit(memo.Delete(TextSelection::Direction::Forward));
    case Kind::Undo:
      // Nothing to undo is silent; an undo the model refuses beeps.
      if (!memo.CanUndo()) return {};
      return AfterEdit(memo.Undo());
  }
  return {};
}

bool CommandEnabled(const MemoModel& memo, MemoCommand::Kind kind, bool clipboardHasText) {
  const bool selected = memo.Selection().HasSelection();
  const bool editable = !memo.ReadOnly();
  switch (kind) {
    case Kind::Cut:
    // The menu entry needs a selection, though the Delete key also works without one.
    case Kind::Delete: return selected && editable;
    case Kind::Copy: return selected;
    case Kind::Paste: return editable && clipboardHasText;
    case Kind::SelectAll: return memo.Buffer().Size() > 0;
    case Kind::Undo: return editable && memo.CanUndo();
    default: return true;
  }
}
