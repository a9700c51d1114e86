#include <fstream>
#include <string>

#include <unistd.h>

#include "system/MemoryLimit.h"

namespace memory_limit {
namespace {

// A limit file's number; 0 for "max" or when it cannot be read.
unsigned long long ReadLimit(const std::string& file) {
  std::ifstream in(file);
  unsigned long long bytes = 0;
  return in >> bytes ? bytes : 0;
}

}  // namespace

unsigned long long PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)
                                   : 0;
}

unsigned long long ProcessLimit() {
  // Lines of /proc/self/cgroup: "0::/path" (v2), "N:memory:/path" (v1).
  std::ifstream cgroups("/proc/self/cgroup");
  std::string line;
  while (std::getline(cgroups, line)) {
    if (line.starts_with("0::")) {
      if (const auto bytes = ReadLimit("/sys/fs/cgroup" + line.substr(3) + "/memory.max")) return bytes;
      if (const auto bytes = ReadLimit("/sys/fs/cgroup/memory.max")) return bytes;
    } else if (const auto at = line.find(":memory:"); at != std::string::npos) {
      const std::string path = line.substr(at + 8);
      // v1 writes a huge number for "no limit"; that number is past any memory.
      if (const auto bytes = ReadLimit("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes")) return bytes;
      if (const auto bytes = ReadLimit("/sys/fs/cgroup/memory/memory.limit_in_bytes")) return bytes;
    }
  }
  return 0;
}

}  // namespace memory_limit
