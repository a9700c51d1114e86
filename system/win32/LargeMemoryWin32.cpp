#include <windows.h>

#include <new>

#include "system/LargeMemory.h"

// Committed pages take no physical memory until they are written.
LargeMemory::LargeMemory(std::size_t bytes) {
  mapping_ = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping_ == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(mapping_);
  size_ = mapped_ = bytes;
}

LargeMemory::~LargeMemory() { ::VirtualFree(mapping_, 0, MEM_RELEASE); }
