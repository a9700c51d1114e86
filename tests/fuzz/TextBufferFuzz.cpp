// The text buffer's edits against a plain string: each input is a script of
// edits, and after every one the buffer's bytes, line index, longest shown
// line and caret must agree with what the same edit does to a std::string.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextBuffer.h"

namespace {

// Reads the script: one byte picks the edit, the next ones its arguments.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A short run of bytes; line breaks and TABs come often, so the pairs and
  // the tab stops get exercised.
  std::string Text() {
    std::string text;
    for (std::size_t n = Byte() % 24; n > 0 && !Done(); --n) {
      const std::uint8_t b = Byte();
      text += b % 8 == 0 ? '\r' : b % 8 == 1 ? '\n' : b % 8 == 2 ? '\t' : static_cast<char>(b);
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool IsBreakByte(char c) { return c == '\r' || c == '\n'; }

// A line's width as shown: a TAB reaches the next multiple of 8 columns.
std::size_t ShownWidth(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line) columns = c == '\t' ? columns / 8 * 8 + 8 : columns + 1;
  return columns;
}

// Line starts as the plain string has them: after CR LF, a lone LF or a lone CR.
std::vector<std::size_t> LineStarts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsBreakByte(text[i])) continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    starts.push_back(i + 1);
  }
  return starts;
}

void Agree(const TextBuffer& buffer, const std::string& model) {
  if (buffer.Size() != model.size() || buffer.Text() != model) std::abort();
  const std::vector<std::size_t> starts = LineStarts(model);
  if (buffer.LineCount() != starts.size()) std::abort();
  std::size_t longest = 0;
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : model.size();
    std::size_t length = end - starts[line];
    while (length > 0 && IsBreakByte(model[starts[line] + length - 1]) && (line + 1 < starts.size())) --length;
    if (buffer.LineStart(line) != starts[line] || buffer.LineLength(line) != length) std::abort();
    if (buffer.LineOf(starts[line]) != line) std::abort();
    longest = std::max(longest, ShownWidth(std::string_view(model).substr(starts[line], length)));
  }
  if (buffer.LongestLine() != longest) std::abort();
  const std::size_t caret = buffer.Caret();
  if (caret > model.size() || buffer.Anchor() > model.size()) std::abort();
  if (caret > 0 && caret < model.size() && model[caret - 1] == '\r' && model[caret] == '\n') std::abort();
  if (buffer.SelectedText() != model.substr(buffer.SelStart(), buffer.SelLength())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  TextBuffer buffer;
  std::string model;
  while (!script.Done()) {
    const std::size_t start = buffer.SelStart();
    const std::size_t end = buffer.SelEnd();
    switch (script.Byte() % 8) {
      case 0: {
        model = script.Text();
        buffer.SetText(model);
        break;
      }
      case 1: {
        const std::string text = script.Text();
        buffer.Append(text);
        model += text;
        break;
      }
      case 2: {
        const std::uint8_t b = script.Byte();
        buffer.SetCaret(b * (model.size() + 1) / 256, b & 1);
        break;
      }
      case 3: {
        const std::string text = script.Text();
        buffer.ReplaceSelection(text);
        model.replace(start, end - start, text);
        break;
      }
      case 4: {
        buffer.DeleteBackward();
        if (start != end) model.erase(start, end - start);
        else if (start >= 2 && model.compare(start - 2, 2, "\r\n") == 0) model.erase(start - 2, 2);
        else if (start > 0) model.erase(start - 1, 1);
        break;
      }
      case 5: {
        buffer.DeleteForward();
        if (start != end) model.erase(start, end - start);
        else if (model.compare(start, 2, "\r\n") == 0) model.erase(start, 2);
        else if (start < model.size()) model.erase(start, 1);
        break;
      }
      case 6: buffer.SelectAll(); break;
      default: {
        const std::uint8_t b = script.Byte();
        buffer.Move(static_cast<TextBuffer::Motion>(b % 12), b & 0x80, 1 + b % 5);
        break;
      }
    }
    Agree(buffer, model);
  }
  return 0;
}
