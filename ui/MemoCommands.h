// What the keys and the context menu of a text area do, for every backend: a
// view turns its toolkit's key into a MemoKey, runs the command it stands for
// on the model, and does what the outcome asks of it (beep, clipboard,
// scrolling). Typed characters and pasted text come in as 8-bit bytes: Windows-1252
// from the Qt view, the system's ANSI code page from the Win32 view.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "text/TextSelection.h"

class MemoModel;

// The keys a text area acts on. The letters act only with Ctrl; alone they
// type, as every other character does.
enum class MemoKey {
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Enter,
  Backspace,
  Delete,
  Insert,
  A,
  C,
  V,
  X,
  Z,
};

struct MemoCommand {
  enum class Kind { Move, SelectAll, Copy, Cut, Paste, Type, Backspace, Delete, Undo };
  Kind kind = Kind::Move;
  TextSelection::Motion motion{};  // for Move
  bool extend = false;             // for Move: the selection grows from its anchor
  std::string bytes;               // for Type
};

// The command a key stands for with the modifiers held, or nothing when the
// text area leaves the key alone. `ctrl` is Ctrl without Alt: Ctrl with Alt
// is AltGr, which types characters.
std::optional<MemoCommand> CommandForKey(MemoKey key, bool shift, bool ctrl);

MemoCommand Typed(std::string bytes);

struct MemoOutcome {
  bool beep = false;                     // refused: the text area is read-only or full
  std::optional<std::string> clipboard;  // these bytes go to the clipboard
  long long scrollLines = 0;             // a page key scrolls the view by a page too
  bool showCaret = false;                // scroll so that the caret is in sight
};

// Runs a command. `pageLines` is the number of lines the view shows;
// `clipboardText` is asked for only when pasting.
MemoOutcome RunCommand(MemoModel& memo, const MemoCommand& command, std::size_t pageLines,
                       const std::function<std::string()>& clipboardText);

// Whether a context-menu entry for the command can be chosen now.
bool CommandEnabled(const MemoModel& memo, MemoCommand::Kind kind, bool clipboardHasText);
