/*
 * Keeps text, selection and the single undo edit in step. A change first passes its checks, then
 * alters the buffer, then settles the undo, and only then tells the link and OnEdited, so
 * listeners find text and undo already matching. Appends tell the link alone.
 */
#include "ui/MemoModel.h"

#include "text/CapacityFailure.h"
#include "ui/MemoViewLink.h"

// Attached in the body, when the members already exist.
MemoModel::MemoModel(MemoViewLink& link) : link_(link) { link_.Attach(this); }

MemoModel::~MemoModel() { link_.Attach(nullptr); }

// Subtracts because keep + add could overflow. With capacity 100 and keep 90, 10 more bytes fit
// and 11 do not. The first test stops the subtraction from wrapping when the capacity was set
// below the text's size.
bool MemoModel::Fits(std::size_t keep, std::size_t add) const { return keep <= capacity_ && add <= capacity_ - keep; }

void MemoModel::CaretMoved() {
  typing_ = false;
  link_.CaretMoved();
}

void MemoModel::Changed() {
  link_.TextChanged();
  if (OnEdited) OnEdited();
}

void MemoModel::Edited(TextSelection::Edit edit) {
  undo_ = std::move(edit);
  typing_ = false;
  Changed();
}

void MemoModel::ForgetUndo() {
  undo_.reset();
  typing_ = false;
}

void MemoModel::SetText(std::string_view text) {
  if (!Fits(0, text.size())) throw FailureError(CapacityFailure());
  // The caret goes to 0 while the old text is still there, so it never points past the end of a
  // shorter new one.
  selection_.SetCaret(0);
  buffer_.SetText(text);
  ForgetUndo();
  Changed();
}

void MemoModel::Load(std::size_t expected, const TextBuffer::Source& read) {
  bool loaded = false;
  ForgetUndo();
  selection_.SetCaret(0);
  try {
    loaded = buffer_.Load(expected, read, capacity_);
  } catch (...) {
    // The old text is gone even on failure, so the view must hear of it before the exception
    // travels on.
    Changed();
    throw;
  }
  Changed();
  if (!loaded) throw FailureError(CapacityFailure());
}

void MemoModel::Append(std::string_view text) {
  if (!Fits(buffer_.Size(), text.size())) throw FailureError(CapacityFailure());
  // An empty arrival keeps the undo.
  if (text.empty()) return;
  buffer_.Append(text);
  selection_.Appended();
  Appended();
}

void MemoModel::Append(const SharedBytes& received) {
  if (!Fits(buffer_.Size(), received.bytes.size())) throw FailureError(CapacityFailure());
  if (received.bytes.empty()) return;
  buffer_.Append(received);
  selection_.Appended();
  Appended();
}

void MemoModel::Appended() {
  ForgetUndo();
  link_.TextAppended();
}

void MemoModel::SetCaret(std::size_t pos, bool extend) {
  selection_.SetCaret(pos, extend);
  CaretMoved();
}

void MemoModel::Move(TextSelection::Motion motion, bool extend, std::size_t pageLines) {
  selection_.Move(motion, extend, pageLines);
  CaretMoved();
}

void MemoModel::SelectAll() {
  selection_.SelectAll();
  CaretMoved();
}

void MemoModel::SelectWord(std::size_t pos) {
  selection_.SelectWord(pos);
  CaretMoved();
}

void MemoModel::CaretToEnd() { SetCaret(buffer_.Size()); }

void MemoModel::ScrollCaret() { link_.ScrollCaret(); }

bool MemoModel::TypeText(std::string_view bytes) {
  // Selected bytes are about to go, so their room counts as free.
  if (readOnly_ || !Fits(buffer_.Size() - selection_.SelLength(), bytes.size())) return false;
  if (bytes.empty() && !selection_.HasSelection()) return true;
  // After 3 bytes typed at 10, a caret at 13 joins.
  const bool joins =
      typing_ && undo_ && !selection_.HasSelection() && selection_.Caret() == undo_->pos + undo_->inserted;
  TextSelection::Edit edit = selection_.ReplaceSelection(bytes);
  if (joins) {
    // Only the count grows; the first edit's removed bytes stay, so one undo brings back a
    // selection that was typed over.
    undo_->inserted += edit.inserted;
    Changed();
  } else {
    Edited(std::move(edit));
  }
  // Set last, because Edited clears it.
  typing_ = true;
  return true;
}

bool MemoModel::Paste(std::string_view bytes) {
  if (readOnly_ || !Fits(buffer_.Size() - selection_.SelLength(), bytes.size())) return false;
  if (bytes.empty() && !selection_.HasSelection()) return true;
  Edited(selection_.ReplaceSelection(bytes));
  return true;
}

bool MemoModel::Delete(TextSelection::Direction direction) {
  if (readOnly_) return false;
  TextSelection::Edit edit = selection_.Delete(direction);
  if (!edit.removed.empty()) Edited(std::move(edit));
  return true;
}

std::string MemoModel::Cut() {
  if (readOnly_ || !selection_.HasSelection()) return {};
  TextSelection::Edit edit = selection_.ReplaceSelection({});
  // Copied, since the undo needs the removed bytes too.
  std::string cut = edit.removed;
  Edited(std::move(edit));
  return cut;
}

bool MemoModel::Undo() {
  if (readOnly_ || !undo_ || !Fits(buffer_.Size() - undo_->inserted, undo_->removed.size())) return false;
  // The reverse edit becomes the new undo, which is how a second Undo restores what the first took
  // back.
  Edited(selection_.ReplaceRange(undo_->pos, undo_->inserted, undo_->removed));
  return true;
}
