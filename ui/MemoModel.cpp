#include "ui/MemoModel.h"

#include <stdexcept>

#include "ui/MemoViewLink.h"

MemoModel::MemoModel(MemoViewLink& link) : link_(link) { link_.Attach(this); }

MemoModel::~MemoModel() { link_.Attach(nullptr); }

bool MemoModel::Fits(std::size_t keep, std::size_t add) const {
  return keep <= capacity_ && add <= capacity_ - keep;
}

void MemoModel::CaretMoved() { link_.CaretMoved(); }

void MemoModel::Edited() {
  link_.TextChanged();
  if (OnEdited) OnEdited();
}

void MemoModel::SetText(std::string_view text) {
  if (!Fits(0, text.size())) throw std::runtime_error("Text überschreitet Memo-Kapazität");
  buffer_.SetText(text);
  Edited();
}

void MemoModel::Append(std::string_view text) {
  if (!Fits(buffer_.Size(), text.size())) throw std::runtime_error("Text überschreitet Memo-Kapazität");
  if (text.empty()) return;
  buffer_.Append(text);
  link_.TextChanged();
  if (OnAppended) OnAppended(text);
}

void MemoModel::SetCaret(std::size_t pos, bool extend) {
  buffer_.SetCaret(pos, extend);
  CaretMoved();
}

void MemoModel::Move(TextBuffer::Motion motion, bool extend, std::size_t pageLines) {
  buffer_.Move(motion, extend, pageLines);
  CaretMoved();
}

void MemoModel::SelectAll() {
  buffer_.SelectAll();
  CaretMoved();
}

void MemoModel::SelectWord(std::size_t pos) {
  buffer_.SelectWord(pos);
  CaretMoved();
}

void MemoModel::CaretToEnd() { SetCaret(buffer_.Size()); }

void MemoModel::ScrollCaret() { link_.ScrollCaret(); }

bool MemoModel::TypeText(std::string_view bytes) {
  if (readOnly_ || !Fits(buffer_.Size() - buffer_.SelLength(), bytes.size())) return false;
  if (bytes.empty() && !buffer_.HasSelection()) return true;
  buffer_.ReplaceSelection(bytes);
  Edited();
  return true;
}

bool MemoModel::DeleteBackward() {
  if (readOnly_) return false;
  const std::size_t before = buffer_.Size();
  buffer_.DeleteBackward();
  if (buffer_.Size() != before) Edited();
  return true;
}

bool MemoModel::DeleteForward() {
  if (readOnly_) return false;
  const std::size_t before = buffer_.Size();
  buffer_.DeleteForward();
  if (buffer_.Size() != before) Edited();
  return true;
}

std::string MemoModel::Cut() {
  if (readOnly_ || !buffer_.HasSelection()) return {};
  std::string cut = buffer_.SelectedText();
  buffer_.ReplaceSelection({});
  Edited();
  return cut;
}
