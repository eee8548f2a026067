// The clock and delays: local time of day and date, and sleeping.
#pragma once
#include <cstdint>

namespace platform {

struct LocalTime {
  int year, month, day, weekday;           // month 1..12, weekday 0 = Sunday
  int hour, minute, second, hundredths;
};

LocalTime Now();
// Monotonic milliseconds, for waiting and timing that must not jump.
uint64_t MonotonicMs();
void SleepMs(uint32_t ms);

}  // namespace platform
