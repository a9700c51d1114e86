// Loading a text straight into a TextBuffer's blocks, with the line breaks
// made CR LF on the way and the index and the longest line built as the
// blocks fill, so that nothing passes over the text a second time.
#include <algorithm>
#include <cstddef>
#include <new>

#include "system/LargeMemory.h"
#include "text/LineBreaks.h"
#include "text/TextBuffer.h"

namespace {

// From this size on a load takes its blocks out of one LargeMemory.
constexpr std::size_t kLargeLoad = std::size_t{4} << 20;

// Every break found is a CR LF: the fast path, with nothing to change.
bool AllCrLf(std::string_view bytes, const std::vector<std::uint32_t>& ends) {
  return std::all_of(ends.begin(), ends.end(),
                     [&](std::uint32_t end) { return end >= 2 && bytes[end - 1] == '\n' && bytes[end - 2] == '\r'; });
}

}  // namespace

class TextBuffer::Arena {
 public:
  explicit Arena(std::size_t bytes) : memory_(bytes) {}
  void* Take(std::size_t n) {
    const std::size_t at = (used_ + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (at > memory_.Size() || n > memory_.Size() - at) return nullptr;
    used_ = at + n;
    return memory_.Data() + at;
  }
  bool Holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return c >= memory_.Data() && c < memory_.Data() + memory_.Size();
  }

 private:
  LargeMemory memory_;
  std::size_t used_ = 0;
};

void* TextBuffer::Take(Arena* arena, std::size_t bytes) {
  if (arena) {
    if (void* taken = arena->Take(bytes)) return taken;
  }
  return ::operator new(bytes);
}

// What was taken from the arena goes back with the whole arena.
void TextBuffer::Give(Arena* arena, void* p) {
  if (!arena || !arena->Holds(p)) ::operator delete(p);
}

TextSnapshot TextBuffer::Snapshot() const {
  // The arena's memory is never handed out twice: an edit leaves the bytes of
  // the blocks it replaces where they are, and an append writes past them.
  struct Owner {
    std::vector<std::shared_ptr<Arena>> arenas;
    std::string copies;
  };
  auto owner = std::make_shared<Owner>();
  auto arenaOf = [](const Block& b) {
    std::shared_ptr<Arena> arena = b.bytes.get_allocator().Memory();
    return arena && arena->Holds(b.bytes.data()) ? arena : nullptr;
  };
  std::size_t copied = 0;
  for (const Block& b : blocks_) copied += arenaOf(b) ? 0 : b.bytes.size();
  owner->copies.reserve(copied);
  TextSnapshot snapshot;
  snapshot.pieces.reserve(blocks_.size());
  for (const Block& b : blocks_) {
    if (b.bytes.empty()) continue;
    if (std::shared_ptr<Arena> arena = arenaOf(b)) {
      if (std::find(owner->arenas.begin(), owner->arenas.end(), arena) == owner->arenas.end())
        owner->arenas.push_back(std::move(arena));
      snapshot.pieces.emplace_back(b.bytes);
    } else {
      snapshot.pieces.emplace_back(owner->copies.data() + owner->copies.size(), b.bytes.size());
      owner->copies += b.bytes;
    }
  }
  snapshot.owner = std::move(owner);
  return snapshot;
}

bool TextBuffer::Load(std::size_t expected, const Source& read, std::size_t limit) {
  Clear();
  std::shared_ptr<Arena> arena;
  if (expected >= kLargeLoad) {
    // Room for lone breaks made CR LF and for the line index of lines of 12
    // bytes; past it, blocks come from the heap.
    try {
      arena = std::make_shared<Arena>(expected + expected / 8 + expected / 3 + 4 * kBlockBytes);
    } catch (const std::bad_alloc&) {
    }
  }
  const ArenaAllocator<char> allocator(arena);
  arena.reset();
  std::vector<Block> blocks;
  blocks.reserve(expected / kBlockBytes + 2);
  std::vector<std::uint32_t> ends;
  // What the next block starts with: a CR that an LF may still follow, and
  // what did not fit into a block once its breaks were made CR LF.
  std::string carry;
  std::size_t size = 0;
  std::size_t longest = 0;
  std::size_t lineStart = 0;
  bool atEnd = false;
  bool tabs = false;
  while (!atEnd || !carry.empty()) {
    Block block;
    block.bytes = BlockBytes(allocator);
    block.breakEnds = BreakEnds(allocator);
    BlockBytes& bytes = block.bytes;
    bytes.reserve(kBlockBytes + 1);
    bytes.assign(carry);
    carry.clear();
    std::size_t filled = bytes.size();
    if (filled < kBlockBytes) {
      bytes.resize(kBlockBytes);
      while (filled < kBlockBytes && !atEnd) {
        const std::size_t got = read(bytes.data() + filled, kBlockBytes - filled);
        atEnd = got == 0;
        filled += got;
      }
      bytes.resize(filled);
    }
    if (!atEnd && !bytes.empty() && bytes.back() == '\r') {
      carry.push_back('\r');
      bytes.pop_back();
    }
    ends.clear();
    FindBreakEnds(bytes, 0, ends);
    if (!AllCrLf(bytes, ends)) {
      const std::string fixed = NormaliseLineBreaks(bytes);
      std::size_t keep = std::min(fixed.size(), kBlockBytes);
      if (keep < fixed.size() && fixed[keep - 1] == '\r' && fixed[keep] == '\n') ++keep;
      bytes.assign(fixed, 0, keep);
      carry = fixed.substr(keep) + carry;
      ends.clear();
      FindBreakEnds(bytes, 0, ends);
    }
    if (bytes.empty()) continue;
    block.tabs = bytes.find('\t') != BlockBytes::npos;
    tabs = tabs || block.tabs;
    // Every break is a CR LF by now.
    for (const std::uint32_t end : ends) {
      longest = std::max(longest, size + end - 2 - lineStart);
      lineStart = size + end;
    }
    size += bytes.size();
    if (size > limit) {
      Clear();
      return false;
    }
    block.breakEnds.assign(ends.begin(), ends.end());
    blocks.push_back(std::move(block));
  }
  TakeBlocks(std::move(blocks), size);
  // Without a TAB every byte is one column, and the figures are known; with
  // one, they are measured when first asked for.
  if (!tabs) {
    longest_ = std::max(longest, size - lineStart);
    lastColumn_ = size - lineStart;
    longestStale_ = false;
  }
  return true;
}
