// Appending to a TextBuffer: copied bytes go into blocks of the text's own
// memory, received bytes are viewed where they were received, and either way
// a CR LF stays in one block, so that a block's line index never has to look
// into the next one.
#include <algorithm>
#include <cstring>

#include "text/TextBuffer.h"

namespace {

// Whether a block of the first `n` of `bytes` would end between a CR and its LF.
bool CutsPair(std::string_view bytes, std::size_t n) {
  return n > 0 && n < bytes.size() && bytes[n - 1] == '\r' && bytes[n] == '\n';
}

}  // namespace

void TextBuffer::Append(std::string_view text) {
  while (!text.empty()) text.remove_prefix(AppendCopy(text, text.size()));
}

void TextBuffer::Append(const SharedBytes& received) {
  std::string_view bytes = received.bytes;
  while (!bytes.empty()) bytes.remove_prefix(AppendView(bytes, received.owner));
}

std::size_t TextBuffer::AppendCopy(std::string_view bytes, std::size_t most) {
  const bool completesCr = CompletesCr(bytes);
  // The bytes a block views stay as they are.
  if (!blocks_.back().own && blocks_.back().size > 0) StartBlockFor(bytes, false);
  const std::size_t filled = blocks_.back().size;
  std::size_t room = filled < kBlockBytes ? kBlockBytes - filled : 0;
  if (completesCr) room = std::max<std::size_t>(room, 1);
  if (room == 0) {
    NewBlock();
    room = kBlockBytes;
  }
  std::size_t n = std::min(room, most);
  if (CutsPair(bytes, n)) ++n;
  MakeRoom(n);
  Block& b = blocks_.back();
  std::memcpy(b.own.at + b.size, bytes.data(), n);
  Grow(n);
  return n;
}

std::size_t TextBuffer::AppendView(std::string_view bytes, const std::shared_ptr<const void>& owner) {
  Block* b = &blocks_.back();
  const bool follows = b->size > 0 && !b->own && b->data + b->size == bytes.data() && SameOwner(b->owner, owner);
  if (!follows) {
    // An LF whose CR stands in other memory is copied to it.
    if (CompletesCr(bytes)) return AppendCopy(bytes, 1);
    if (b->size > 0) NewBlock();
    b = &blocks_.back();
    b->data = bytes.data();
    b->owner = owner;
    b->own = Room();
  }
  // A block views as much of the memory as its line index reaches; a pair it
  // would cut, the next block views from the CR on.
  std::size_t n = std::min(BlockLines::kMaxBytes - b->size, bytes.size());
  if (CutsPair(bytes, n)) --n;
  if (n == 0) {
    // The block is full: the next call views the bytes in a new one.
    StartBlockFor(bytes, true);
    return 0;
  }
  Grow(n);
  return n;
}

bool TextBuffer::CompletesCr(std::string_view bytes) const {
  const Block& b = blocks_.back();
  return b.size > 0 && b.data[b.size - 1] == '\r' && bytes.front() == '\n';
}

void TextBuffer::StartBlockFor(std::string_view bytes, bool inPlace) {
  if (CompletesCr(bytes)) MoveTrailingCr(inPlace);
  else NewBlock();
}

void TextBuffer::NewBlock() {
  if (!beforeStale_) blocks_.back().widths.Fold(before_);
  Block next;
  next.firstByte = size_;
  next.firstLine = breaks_;
  blocks_.push_back(std::move(next));
}

void TextBuffer::MoveTrailingCr(bool inPlace) {
  Block& b = blocks_.back();
  const char* cr = b.data + b.size - 1;
  const std::shared_ptr<const void> owner = b.owner;
  const std::size_t lines = b.lines.Count();
  --b.size;
  b.lines = {};
  b.widths = {};
  b.tabs = false;
  Index(b, 0, found_);
  breaks_ = breaks_ - lines + b.lines.Count();
  --size_;
  if (b.size == 0) {
    b.owner.reset();
    b.data = nullptr;
  } else {
    NewBlock();
  }
  if (inPlace) {
    Block& c = blocks_.back();
    c.data = cr;
    c.owner = owner;
  } else {
    MakeRoom(2);
    blocks_.back().own.at[0] = '\r';
  }
  Block& c = blocks_.back();
  c.size = 1;
  Index(c, 0, found_);
  ++breaks_;
  ++size_;
}

void TextBuffer::MakeRoom(std::size_t n) {
  Block& b = blocks_.back();
  if (b.own && b.own.capacity - b.size >= n) return;
  // A short text's one block grows by doubling, so that it stays small and
  // its copies cost at most its size again; a longer text takes whole blocks.
  // The old memory stays with whoever shares it.
  const std::size_t wanted = size_ >= kBlockBytes ? kBlockBytes + 1 : std::max<std::size_t>(2 * b.own.capacity, 256);
  const std::size_t capacity = std::max(b.size + n, std::min(kBlockBytes + 1, wanted));
  std::shared_ptr<char[]> memory(new char[capacity]);
  if (b.size > 0) std::memcpy(memory.get(), b.data, b.size);
  b.own = Room(memory.get(), capacity);
  b.data = memory.get();
  b.owner = std::move(memory);
}

void TextBuffer::Grow(std::size_t n) {
  Block& b = blocks_.back();
  const std::size_t from = b.size;
  const std::size_t lines = b.lines.Count();
  b.size += n;
  Index(b, from, found_);
  breaks_ += b.lines.Count() - lines;
  size_ += n;
}
