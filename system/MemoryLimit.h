// How much memory there is: the machine's, and what this process may use.
#pragma once

namespace memory_limit {

// The machine's physical memory, and the most this process may use (its
// cgroup's limit; 0 when there is none), in bytes. One backend per system.
unsigned long long PhysicalMemory();
unsigned long long ProcessLimit();

}  // namespace memory_limit
