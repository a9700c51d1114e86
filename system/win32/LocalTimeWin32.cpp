#include <time.h>

#include "system/LocalTime.h"

namespace local_time {

Parts At(std::time_t seconds) {
  const __time64_t at = seconds;
  struct tm local {};
  if (::_localtime64_s(&local, &at) != 0) return {};
  // The offset is what the local clock reads beyond UTC at that moment.
  struct tm asUtc = local;
  const __time64_t localAsUtc = ::_mkgmtime64(&asUtc);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>((localAsUtc - at) / 60)};
}

}  // namespace local_time
