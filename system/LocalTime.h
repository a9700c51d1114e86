// The local date and time of a moment, as the system's time zone has it.
#pragma once

#include <ctime>

namespace local_time {

struct Parts {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int offsetMinutes = 0;  // east of UTC
};

Parts At(std::time_t seconds);

}  // namespace local_time
