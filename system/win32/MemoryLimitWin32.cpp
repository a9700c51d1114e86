/*
 * Reports the machine's physical memory in bytes, or 0 when the query fails; the process limit is
 * always 0.
 */
#include <windows.h>

#include "system/MemoryLimit.h"

namespace memory_limit {

unsigned long long PhysicalMemory() {
  MEMORYSTATUSEX status;
  // The call fails unless the structure's size is set first.
  status.dwLength = sizeof status;
  return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

unsigned long long ProcessLimit() { return 0; }

}  // namespace memory_limit
