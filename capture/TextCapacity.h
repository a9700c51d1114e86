// How many bytes the text area may hold in this run.
#pragma once

#include <cstddef>

// OMVI_TEXT_CAPACITY (a number of bytes) when it is set; on a 64-bit build
// the smaller of half the machine's memory and the process's memory limit
// (its cgroup's on Linux); otherwise, and when neither can be found out,
// `fixed`.
std::size_t TextCapacity(std::size_t fixed);

namespace memory_limit {

// The machine's physical memory, and the most this process may use (its
// cgroup's limit; 0 when there is none), in bytes. One backend per system.
unsigned long long PhysicalMemory();
unsigned long long ProcessLimit();

}  // namespace memory_limit
