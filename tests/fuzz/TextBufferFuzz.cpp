// The text buffer's edits against a plain string: each input is a script of
// edits, and after every one the buffer's bytes, line index, longest shown
// line and the selection's caret must agree with what the same edit does to a
// std::string.
// Received bytes arrive in shares of chunks, as the serial side hands them
// over, long runs among them so that blocks fill; snapshots taken on the way
// must keep their text whatever follows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/SharedBytes.h"
#include "text/TextBuffer.h"
#include "text/TextSelection.h"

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

// Bytes received into chunks: each arrival follows the one before in the same
// chunk while it has room, or starts a new one when asked to.
class Receiver {
 public:
  SharedBytes Receive(std::string_view bytes, bool newChunk, std::size_t spare) {
    if (!chunk_ || newChunk || chunk_->Room() < bytes.size())
      chunk_ = std::make_unique<ByteChunk>(bytes.size() + spare);
    std::memcpy(chunk_->Free(), bytes.data(), bytes.size());
    return chunk_->Publish(bytes.size());
  }

 private:
  std::unique_ptr<ByteChunk> chunk_;
};

std::string Joined(const TextSnapshot& snapshot) {
  std::string joined;
  for (const std::string_view piece : snapshot.pieces) joined += piece;
  return joined;
}

void Agree(const TextBuffer& buffer, const TextSelection& selection, const std::string& model) {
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
  const std::size_t caret = selection.Caret();
  if (caret > model.size() || selection.Anchor() > model.size()) std::abort();
  if (caret > 0 && caret < model.size() && model[caret - 1] == '\r' && model[caret] == '\n') std::abort();
  if (selection.SelectedText() != model.substr(selection.SelStart(), selection.SelLength())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  TextBuffer buffer;
  TextSelection selection(buffer);
  std::string model;
  Receiver receiver;
  std::vector<std::pair<TextSnapshot, std::string>> snapshots;
  while (!script.Done()) {
    const std::size_t start = selection.SelStart();
    const std::size_t end = selection.SelEnd();
    switch (script.Byte() % 10) {
      case 8: {
        const std::uint8_t how = script.Byte();
        // Now and then a run long enough to fill a block, or nearly.
        std::string text =
            how & 0x80 ? std::string((std::size_t{script.Byte()} << 8 | script.Byte()) + 60000, 'x') : "";
        text += script.Text();
        if (text.empty()) break;
        buffer.Append(receiver.Receive(text, how & 1, how >> 1 & 0x3F));
        selection.Appended();
        model += text;
        break;
      }
      case 9: {
        if (snapshots.size() == 4) snapshots.erase(snapshots.begin());
        snapshots.emplace_back(buffer.Snapshot(), model);
        break;
      }
      case 0: {
        model = script.Text();
        selection.SetCaret(0);
        buffer.SetText(model);
        break;
      }
      case 1: {
        const std::string text = script.Text();
        buffer.Append(text);
        selection.Appended();
        model += text;
        break;
      }
      case 2: {
        const std::uint8_t b = script.Byte();
        selection.SetCaret(b * (model.size() + 1) / 256, b & 1);
        break;
      }
      case 3: {
        const std::string text = script.Text();
        selection.ReplaceSelection(text);
        model.replace(start, end - start, text);
        break;
      }
      case 4: {
        selection.Delete(TextSelection::Direction::Backward);
        if (start != end) model.erase(start, end - start);
        else if (start >= 2 && model.compare(start - 2, 2, "\r\n") == 0) model.erase(start - 2, 2);
        else if (start > 0) model.erase(start - 1, 1);
        break;
      }
      case 5: {
        selection.Delete(TextSelection::Direction::Forward);
        if (start != end) model.erase(start, end - start);
        else if (model.compare(start, 2, "\r\n") == 0) model.erase(start, 2);
        else if (start < model.size()) model.erase(start, 1);
        break;
      }
      case 6: selection.SelectAll(); break;
      default: {
        const std::uint8_t b = script.Byte();
        selection.Move(static_cast<TextSelection::Motion>(b % 12), b & 0x80, 1 + b % 5);
        break;
      }
    }
    Agree(buffer, selection, model);
    for (const auto& [snapshot, text] : snapshots) {
      if (Joined(snapshot) != text) std::abort();
    }
  }
  return 0;
}
