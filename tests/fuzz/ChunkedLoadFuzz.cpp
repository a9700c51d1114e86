// The text buffer's chunked load against the line-break rule applied to the
// whole text: however the reads cut the text, and wherever the 64 KiB blocks
// cut it, the loaded bytes, line index and longest line must be those of
// NormaliseLineBreaks over the whole. A size limit below the text's, or a read
// that fails, must leave the buffer empty.
//
// The input: four bytes steer the load (the chunk sizes' seed, the size to
// prepare for, the limit, a failing read), the rest spells the text. In the
// text, byte 0x00 starts a run of 'x' whose length the next two bytes give,
// so that a short input reaches the blocks' edges; bytes 0x01 to 0x03 are
// CR, LF and TAB, so that breaks come often.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/LineBreaks.h"
#include "text/TextBuffer.h"

namespace {

// Enough for several blocks, little enough to keep each run fast.
constexpr std::size_t kMaxText = std::size_t{320} << 10;

std::string Spell(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && text.size() < kMaxText; ++i) {
    switch (data[i]) {
      case 0x00: {
        const std::size_t run = i + 2 < size ? (std::size_t{data[i + 1]} << 8 | data[i + 2]) : 0;
        text.append(std::min(run, kMaxText - text.size()), 'x');
        i += 2;
        break;
      }
      case 0x01: text += '\r'; break;
      case 0x02: text += '\n'; break;
      case 0x03: text += '\t'; break;
      default: text += static_cast<char>(data[i]);
    }
  }
  return text;
}

// A line's width as shown: a TAB reaches the next multiple of 8 columns.
std::size_t ShownWidth(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line) columns = c == '\t' ? columns / 8 * 8 + 8 : columns + 1;
  return columns;
}

// Chunk sizes from 1 byte to past a block, the small ones most often.
class Chunks {
 public:
  explicit Chunks(std::uint8_t seed) : state_(seed * 2654435761u + 1) {}
  std::size_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    const std::uint32_t r = state_ >> 8;
    switch (r % 4) {
      case 0: return 1 + r / 4 % 3;
      case 1: return 1 + r / 4 % 4096;
      default: return 1 + r / 4 % (std::size_t{80} << 10);
    }
  }

 private:
  std::uint32_t state_;
};

void Agree(const TextBuffer& buffer, const std::string& expected) {
  if (buffer.Size() != expected.size() || buffer.Text() != expected) std::abort();
  std::vector<std::size_t> starts{0};
  for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at + 2))
    starts.push_back(at + 2);
  if (buffer.LineCount() != starts.size()) std::abort();
  std::size_t longest = 0;
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 2 : expected.size();
    if (buffer.LineStart(line) != starts[line] || buffer.LineLength(line) != end - starts[line]) std::abort();
    longest = std::max(longest, ShownWidth(std::string_view(expected).substr(starts[line], end - starts[line])));
  }
  if (buffer.LongestLine() != longest) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string text = Spell(data + 4, size - 4);
  const std::string whole = NormaliseLineBreaks(text);

  // The size the caller prepares for may be off either way: a file can change
  // between its size and its read.
  const std::size_t expected = data[1] % 3 == 0 ? text.size() / 2 : data[1] % 3 == 1 ? text.size() : text.size() * 2;
  // Mostly no limit; otherwise one near the text's own size.
  const std::size_t near = whole.size() + (data[2] & 0x1F);
  const std::size_t limit = data[2] < 0xC0 ? SIZE_MAX : near < 16 ? 0 : near - 16;
  // Mostly every read succeeds; otherwise the n-th one fails.
  const int failingRead = data[3] < 0xE0 ? -1 : data[3] & 0x1F;

  Chunks chunks(data[0]);
  std::size_t at = 0;
  int reads = 0;
  const TextBuffer::Source read = [&](char* into, std::size_t room) {
    if (reads++ == failingRead) throw std::runtime_error("cannot read");
    const std::size_t n = std::min({chunks.Next(), room, text.size() - at});
    text.copy(into, n, at);
    at += n;
    return n;
  };

  TextBuffer buffer;
  buffer.SetText("earlier text");
  bool loaded = false;
  bool failed = false;
  try {
    loaded = buffer.Load(expected, read, limit);
  } catch (const std::runtime_error&) {
    failed = true;
  }
  if (failed || !loaded) {
    // A failed read must have been one that was asked for; a refusal must
    // come from the limit.
    if (failed ? reads <= failingRead : whole.size() <= limit) std::abort();
    Agree(buffer, "");
    return 0;
  }
  if (whole.size() > limit) std::abort();
  Agree(buffer, whole);
  // The loaded text goes on growing in place; what was shared stays.
  const TextSnapshot snapshot = buffer.Snapshot();
  buffer.Append("\r\n\tmore");
  Agree(buffer, whole + "\r\n\tmore");
  std::string shared;
  for (const std::string_view piece : snapshot.pieces) shared += piece;
  if (shared != whole) std::abort();
  return 0;
}
