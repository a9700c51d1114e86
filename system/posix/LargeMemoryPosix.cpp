#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "system/LargeMemory.h"

namespace {

// A huge page covers an aligned range of this size.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

LargeMemory::LargeMemory(std::size_t bytes) {
  mapped_ = bytes + kHugePage;
  mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = reinterpret_cast<char*>((start + kHugePage - 1) & ~(kHugePage - 1));
  size_ = bytes;
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the memory works all the same.
  ::madvise(data_, (size_ + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
}

LargeMemory::~LargeMemory() { ::munmap(mapping_, mapped_); }
