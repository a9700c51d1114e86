// What a text area holds and every change made to it: the text byte for byte
// in a TextBuffer (line breaks, NUL bytes and 8-bit characters unchanged), the
// caret and selection over it (a TextSelection), the capacity, the read-only flag and one level of undo.
// Each change tells the view through its link, and an edit whoever subscribed
// to OnEdited.
// No toolkit: TMemo is this with a backend's view attached.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/TextBuffer.h"
#include "text/TextSelection.h"

class MemoViewLink;

class MemoModel {
 public:
  // The link is told of every change until the model goes.
  explicit MemoModel(MemoViewLink& link);
  ~MemoModel();
  MemoModel(const MemoModel&) = delete;
  MemoModel& operator=(const MemoModel&) = delete;

  // Far beyond any capture, and still a size a 32-bit process can hold
  // beside everything else it needs. Settable for tests.
  static constexpr std::size_t kDefaultCapacity = std::size_t{512} << 20;

  // After a change of the text other than Append: a person's edit, SetText
  // or Load. Whoever appends knows what it added.
  std::function<void()> OnEdited;

  std::string Text() const { return buffer_.Text(); }
  // Both throw FailureError with the capacity's failure when the result
  // would exceed the capacity, leaving the text as it was.
  // SetText puts the caret at the start; Append leaves caret and selection.
  void SetText(std::string_view text);
  void Append(std::string_view text);
  // The same for received bytes, which the text keeps without a copy.
  void Append(const SharedBytes& received);
  // Replaces the whole text with what `read` delivers, line breaks made CR LF,
  // straight into the text area's blocks, caret at the start; `expected` is
  // the size to prepare for. Throws as SetText, and passes on what `read`
  // throws; either way the text is left empty.
  void Load(std::size_t expected, const TextBuffer::Source& read);

  // Caret and selection; see TextSelection for what each does.
  void SetCaret(std::size_t pos, bool extend = false);
  void Move(TextSelection::Motion motion, bool extend = false, std::size_t pageLines = 1);
  void SelectAll();
  void SelectWord(std::size_t pos);
  // The caret after the last byte, nothing selected.
  void CaretToEnd();
  // Scrolls the view so that the caret is visible.
  void ScrollCaret();

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  std::size_t Capacity() const { return capacity_; }
  void SetCapacity(std::size_t bytes) { capacity_ = bytes; }

  // A person's edits. Each returns false, changing nothing, when the text
  // area is read-only or the result would not fit. Characters typed one after
  // another, with no other change or caret move between, are one edit.
  bool TypeText(std::string_view bytes);
  bool Paste(std::string_view bytes);
  // Backspace and Delete.
  bool Delete(TextSelection::Direction direction);
  // Removes the selection and returns it; empty when nothing was removed.
  std::string Cut();

  // Takes the last edit back; undoing again takes the undo back. SetText and
  // an arrival leave nothing to undo.
  bool CanUndo() const { return undo_.has_value(); }
  bool Undo();

  const TextBuffer& Buffer() const { return buffer_; }
  const TextSelection& Selection() const { return selection_; }

 private:
  bool Fits(std::size_t keep, std::size_t add) const;
  void CaretMoved();
  // After an edit a person made, which the next undo takes back.
  void Edited(TextSelection::Edit edit);
  void ForgetUndo();
  void Changed();
  // After bytes were added at the end.
  void Appended();

  MemoViewLink& link_;
  TextBuffer buffer_;
  TextSelection selection_{buffer_};
  std::size_t capacity_ = kDefaultCapacity;
  bool readOnly_ = false;
  std::optional<TextSelection::Edit> undo_;
  bool typing_ = false;  // the next typed bytes join the edit to undo
};
