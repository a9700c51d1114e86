// The multi-line text area. Its text is held byte for byte in a TextBuffer
// (line breaks, NUL bytes and 8-bit characters unchanged); the backend's view
// shows it and passes a person's edits back through the methods below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/TControl.h"
#include "ui/TextBuffer.h"

class TMemoViewLink;

class TMemo : public TControl {
 public:
  // Defined by the backend: it builds the view and attaches it.
  explicit TMemo(TForm* parent);
  ~TMemo() override;

  // Far beyond any capture, and still a size a 32-bit process can hold
  // twice (the text and a copy of it for writing). Settable for tests.
  static constexpr std::size_t kDefaultCapacity = std::size_t{512} << 20;

  std::string Text() const { return buffer_.Text(); }
  // Both throw std::runtime_error("Text überschreitet Memo-Kapazität") when
  // the result would exceed the capacity, leaving the text as it was.
  // SetText puts the caret at the start; Append leaves caret and selection.
  void SetText(std::string_view text);
  void Append(std::string_view text);

  // The caret after the last byte, nothing selected.
  void CaretToEnd();
  // Scrolls the view so that the caret is visible.
  void ScrollCaret();

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  std::size_t Capacity() const { return capacity_; }
  void SetCapacity(std::size_t bytes) { capacity_ = bytes; }

  // A person's edits, called by the view. Each returns false, changing
  // nothing, when the text area is read-only or the result would not fit.
  bool TypeText(std::string_view bytes);
  bool DeleteBackward();
  bool DeleteForward();
  // Removes the selection and returns it; empty when nothing was removed.
  std::string Cut();

  // The caret and selection may be set here directly; the view shows them at
  // its next repaint. Edit the text through the methods above.
  TextBuffer& Buffer() { return buffer_; }
  const TextBuffer& Buffer() const { return buffer_; }

 private:
  bool Fits(std::size_t keep, std::size_t add) const;

  TMemoViewLink& link_;
  TextBuffer buffer_;
  std::size_t capacity_ = kDefaultCapacity;
  bool readOnly_ = false;
};
