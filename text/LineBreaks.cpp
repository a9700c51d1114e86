#include "text/LineBreaks.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr bool kLittle = std::endian::native == std::endian::little;

// The top bit of every byte of `w` that equals `byte`, and no other bit.
constexpr std::uint64_t BytesEqual(std::uint64_t w, char byte) {
  const std::uint64_t x = w ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Marks moved from each byte to the one before it in memory.
constexpr std::uint64_t ToPreviousByte(std::uint64_t marks) { return kLittle ? marks >> 8 : marks << 8; }

// The mark of the last byte in memory of a word.
constexpr std::uint64_t kLastByte = kLittle ? 0x80ULL << 56 : 0x80ULL;

int FirstMarkedByte(std::uint64_t marks) { return kLittle ? std::countr_zero(marks) / 8 : std::countl_zero(marks) / 8; }

std::uint64_t WithoutFirstMark(std::uint64_t marks) {
  return kLittle ? marks & (marks - 1) : marks & ~(std::uint64_t{1} << (63 - std::countl_zero(marks)));
}

// The marks of the bytes of the word at `i` that end a break: every LF, and
// every CR that no LF follows.
std::uint64_t BreakEndMarks(const char* data, std::size_t size, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, data + i, 8);
  const std::uint64_t lf = BytesEqual(word, '\n');
  std::uint64_t cr = BytesEqual(word, '\r');
  if ((lf | cr) == 0) return 0;
  cr &= ~ToPreviousByte(lf);
  if ((cr & kLastByte) != 0 && i + 8 < size && data[i + 8] == '\n') cr &= ~kLastByte;
  return lf | cr;
}

bool EndsBreak(const char* data, std::size_t size, std::size_t i) {
  return data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
}

// The marks of the first `n` bytes of a word, n < 8.
std::uint64_t FirstBytes(std::size_t n) {
  const std::uint64_t low = (std::uint64_t{1} << (8 * n)) - 1;
  return kLittle ? low : ~(~std::uint64_t{0} >> (8 * n));
}

}  // namespace

std::size_t CountBreakEnds(std::string_view bytes, std::size_t from, std::size_t to) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t count = 0;
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) count += static_cast<std::size_t>(std::popcount(BreakEndMarks(data, size, i)));
  if (i < to && i + 8 <= size) {
    return count + static_cast<std::size_t>(std::popcount(BreakEndMarks(data, size, i) & FirstBytes(to - i)));
  }
  for (; i < to; ++i) count += EndsBreak(data, size, i) ? 1 : 0;
  return count;
}

std::size_t NthBreakEnd(std::string_view bytes, std::size_t from, std::size_t n) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = from;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t marks = BreakEndMarks(data, size, i);
    const auto found = static_cast<std::size_t>(std::popcount(marks));
    if (found < n) {
      n -= found;
      continue;
    }
    for (; n > 1; --n) marks = WithoutFirstMark(marks);
    return i + static_cast<std::size_t>(FirstMarkedByte(marks)) + 1;
  }
  for (;; ++i) {
    if (EndsBreak(data, size, i) && --n == 0) return i + 1;
  }
}

void FindBreakEnds(std::string_view bytes, std::size_t from, std::vector<std::uint32_t>& ends) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = from;
  // Eight bytes at a time. A break ends at every LF and at every CR that no
  // LF follows, so the CR of a CR LF is dropped before the marks are read.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    const std::uint64_t lf = BytesEqual(word, '\n');
    std::uint64_t cr = BytesEqual(word, '\r');
    if ((lf | cr) == 0) continue;
    cr &= ~ToPreviousByte(lf);
    if ((cr & kLastByte) != 0 && i + 8 < size && data[i + 8] == '\n') cr &= ~kLastByte;
    for (std::uint64_t marks = lf | cr; marks != 0; marks = WithoutFirstMark(marks)) {
      ends.push_back(static_cast<std::uint32_t>(i + static_cast<std::size_t>(FirstMarkedByte(marks)) + 1));
    }
  }
  for (; i < size; ++i) {
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'))) {
      ends.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
}

std::string NormaliseLineBreaks(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16);
  const std::size_t size = bytes.size();
  std::size_t from = 0;
  while (from < size) {
    std::size_t at = from;
    while (at < size && bytes[at] != '\r' && bytes[at] != '\n') ++at;
    text.append(bytes.substr(from, at - from));
    if (at == size) break;
    text.append("\r\n");
    from = at + 1;
    if (bytes[at] == '\r' && from < size && bytes[from] == '\n') ++from;
  }
  return text;
}
