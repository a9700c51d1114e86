/*
 * Picks the text area's size from the environment, then from the memory limits, then from the
 * caller's fallback.
 */
#include "capture/TextCapacity.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/MemoryLimit.h"

std::size_t TextCapacity(std::size_t fixed) {
  if (const char* setting = std::getenv("OMVI_TEXT_CAPACITY"); setting != nullptr && *setting != '\0') {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(setting, &end, 10);
    // The whole value must be a number: "64k" stops at the k and is ignored.
    if (*end == '\0') return static_cast<std::size_t>(std::min<unsigned long long>(bytes, SIZE_MAX));
  }
  if constexpr (sizeof(void*) < 8) {
    return fixed;
  } else {
    unsigned long long bytes = memory_limit::PhysicalMemory() / 2;
    // A limit of 0 means none is known, so it must not enter the minimum.
    if (const unsigned long long limit = memory_limit::ProcessLimit(); limit != 0) bytes = std::min(bytes, limit);
    return bytes == 0 ? fixed : static_cast<std::size_t>(bytes);
  }
}
