/*
 * Applies edits to the text buffer and then tells the view through its link. SetText and Append
 * throw when the result would exceed the capacity, while a person's edits are refused through the
 * return value. Either check comes before the buffer is touched, so a refusal leaves the text as
 * it was.
 */
#include "ui/TMemo.h"

#include <stdexcept>

#include "ui/MemoViewLink.h"

TMemo::~TMemo() { link_.Attach(nullptr); }

bool TMemo::Fits(std::size_t keep, std::size_t add) const {
  // Subtracting instead of adding avoids overflow, and the first test keeps the subtraction from
  // wrapping. With capacity 10 and keep 8, adding 2 fits and 3 does not.
  return keep <= capacity_ && add <= capacity_ - keep;
}

void TMemo::SetText(std::string_view text) {
  if (!Fits(0, text.size())) throw std::runtime_error("Text überschreitet Memo-Kapazität");
  buffer_.SetText(text);
  link_.TextChanged();
}

void TMemo::Append(std::string_view text) {
  if (!Fits(buffer_.Size(), text.size())) throw std::runtime_error("Text überschreitet Memo-Kapazität");
  if (text.empty()) return;
  buffer_.Append(text);
  link_.TextChanged();
}

void TMemo::CaretToEnd() {
  buffer_.SetCaret(buffer_.Size());
  link_.CaretMoved();
}

void TMemo::ScrollCaret() { link_.ScrollCaret(); }

bool TMemo::TypeText(std::string_view bytes) {
  if (readOnly_ || !Fits(buffer_.Size() - buffer_.SelLength(), bytes.size())) return false;
  buffer_.ReplaceSelection(bytes);
  link_.TextChanged();
  return true;
}

bool TMemo::DeleteBackward() {
  if (readOnly_) return false;
  buffer_.DeleteBackward();
  link_.TextChanged();
  return true;
}

bool TMemo::DeleteForward() {
  if (readOnly_) return false;
  buffer_.DeleteForward();
  link_.TextChanged();
  return true;
}

std::string TMemo::Cut() {
  if (readOnly_ || !buffer_.HasSelection()) return {};
  std::string cut = buffer_.SelectedText();
  buffer_.ReplaceSelection({});
  link_.TextChanged();
  return cut;
}
