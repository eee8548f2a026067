// The clock and delays: local time of day and date, and sleeping.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

struct LocalTime {
  int Year, Month, Day, Weekday;           // month 1..12, weekday 0 = Sunday
  int Hour, Minute, Second, Hundredths;
};

LocalTime Now();
// Monotonic milliseconds, for waiting and timing that must not jump.
uint64_t MonotonicMs();
void SleepMs(uint32_t ms);
// Milliseconds of the same clock, for measuring what the program does: a reading
// here never moves the test clock on, so measuring a command changes nothing of
// what the command itself times or shows.
uint64_t WatchMs();
// The local time now in ISO 8601 with milliseconds and the offset from UTC,
// "2026-01-05T14:03:07.125+01:00"; read without moving the test clock on.
std::string IsoTimestamp();

// Tests run the program on a clock of its own with DRVBENCH_CLOCK=virtual in the
// environment (read once, at the first use of the clock). On it a sleep or a wait
// takes no time: the clock moves on at once to the moment waited for, so the
// time-outs of a drive that never answers and delays of minutes pass in an
// instant, in the order and with the outcome they have on the real clock. Every
// reading moves it on by one millisecond, so that a loop that watches the clock
// without sleeping still comes to its end. Local time runs from the real time at
// its start.
bool ClockIsVirtual();

}  // namespace platform
