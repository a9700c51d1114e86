// One large piece of memory from the system, for the blocks of a large text.
// On Linux it asks for transparent huge pages: filling it then costs one page
// fault per 2 MiB instead of one per 4 KiB, and on a virtual machine those
// faults are most of what loading a large file costs. Pages never written
// take no memory, so the piece may be larger than what it will hold.
#pragma once

#include <cstddef>

class LargeMemory {
 public:
  // Throws std::bad_alloc when the system has no such piece to give.
  explicit LargeMemory(std::size_t bytes);
  ~LargeMemory();
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;  // what goes back to the system
  std::size_t mapped_ = 0;
};
