// Loading a text straight into a TextBuffer's blocks, with the line breaks
// made CR LF on the way and each block's line index and widths built as it
// fills, so that nothing passes over the text a second time.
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

// The memory of a large load's blocks, which goes with the last of them.
class Arena {
 public:
  explicit Arena(std::size_t bytes) : memory_(bytes) {}
  // The next `n` bytes of it; nullptr once it has no more.
  char* Allocate(std::size_t n) {
    if (n > memory_.Size() - used_) return nullptr;
    char* allocated = memory_.Data() + used_;
    used_ += n;
    return allocated;
  }

 private:
  LargeMemory memory_;
  std::size_t used_ = 0;
};

}  // namespace

bool TextBuffer::Load(std::size_t expected, const Source& read, std::size_t limit) {
  DiscardText();
  std::shared_ptr<Arena> arena;
  if (expected >= kLargeLoad) {
    // Room for lone breaks made CR LF; past it, blocks come from the heap.
    try {
      arena = std::make_shared<Arena>(expected + expected / 8 + 4 * (kBlockBytes + 1));
    } catch (const std::bad_alloc&) {
    }
  }
  std::vector<Block> blocks;
  blocks.reserve(expected / kBlockBytes + 2);
  std::vector<std::uint32_t> ends;
  // What the next block starts with: a CR that an LF may still follow, and
  // what did not fit into a block once its breaks were made CR LF.
  std::string carry;
  std::size_t size = 0;
  bool atEnd = false;
  while (!atEnd || !carry.empty()) {
    // Every block has room for one more byte, so that the last one can grow
    // in place.
    Block block;
    if (char* memory = arena ? arena->Allocate(kBlockBytes + 1) : nullptr) {
      block.own = Room(memory, kBlockBytes + 1);
      block.data = memory;
      block.owner = arena;
    } else {
      block = OwnBlock(kBlockBytes + 1);
    }
    char* bytes = block.own.at;
    std::size_t filled = std::min(carry.size(), kBlockBytes);
    carry.copy(bytes, filled);
    carry.erase(0, filled);
    while (filled < kBlockBytes && !atEnd) {
      const std::size_t got = read(bytes + filled, kBlockBytes - filled);
      atEnd = got == 0;
      filled += got;
    }
    if ((!atEnd || !carry.empty()) && filled > 0 && bytes[filled - 1] == '\r') {
      carry.insert(0, 1, '\r');
      --filled;
    }
    ends.clear();
    FindBreakEnds(std::string_view(bytes, filled), 0, ends);
    if (!AllCrLf(std::string_view(bytes, filled), ends)) {
      const std::string fixed = NormaliseLineBreaks(std::string_view(bytes, filled));
      std::size_t keep = std::min(fixed.size(), kBlockBytes);
      if (keep < fixed.size() && fixed[keep - 1] == '\r' && fixed[keep] == '\n') ++keep;
      fixed.copy(bytes, keep);
      filled = keep;
      carry.insert(0, fixed, keep);
      ends.clear();
      FindBreakEnds(std::string_view(bytes, filled), 0, ends);
    }
    if (filled == 0) continue;
    block.size = filled;
    block.tabs = std::string_view(bytes, filled).find('\t') != std::string_view::npos;
    block.lines.Add(ends);
    block.widths.Add(block.View(), 0, ends, block.tabs, true);
    size += filled;
    if (size > limit) {
      DiscardText();
      return false;
    }
    blocks.push_back(std::move(block));
  }
  SetBlocks(std::move(blocks), size);
  return true;
}
