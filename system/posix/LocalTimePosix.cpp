#include <time.h>

#include "system/LocalTime.h"

namespace local_time {

Parts At(std::time_t seconds) {
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace local_time
