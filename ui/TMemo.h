// The multi-line text area. Its text is held byte for byte in a TextBuffer
// (line breaks, NUL bytes and 8-bit characters unchanged); the backend's view
// shows it and passes a person's edits to the buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/TControl.h"
#include "ui/TextBuffer.h"

class TMemo : public TControl {
 public:
  explicit TMemo(TForm* parent);

  // Far beyond any capture, settable for tests.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 30;

  std::string Text() const;
  // Both throw std::runtime_error("Text überschreitet Memo-Kapazität") when
  // the result would exceed the capacity, leaving the text as it was.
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

  TextBuffer& Buffer() { return buffer_; }
  const TextBuffer& Buffer() const { return buffer_; }

 private:
  TextBuffer buffer_;
  std::size_t capacity_ = kDefaultCapacity;
  bool readOnly_ = false;
};
