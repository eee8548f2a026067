// The clock of the request wait: whole seconds within the month, from local time.
//
// A request expires at the first check at which the whole-second difference from
// its start is greater than its time-out, so a 10-second time-out expires when the
// difference reaches 11. The count runs on across midnight because the day of the
// month is part of it; at the change of month it falls back (31 -> 1), and the
// elapsed time is carried across by adding the length of the month the request
// started in.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace transport {

struct TransportState;

// day x 86400 + hour x 3600 + minute x 60 + second; hundredths do not count.
int32_t ClockReading(const platform::LocalTime& time);
int DaysInMonth(int year, int month);

// Takes the start reading and clears Expired.
void StartClock(TransportState& transport, const platform::LocalTime& now);
// Whole seconds since the start, carried across a change of month.
int32_t ElapsedSeconds(const TransportState& transport, const platform::LocalTime& now);
// Sets Expired when the elapsed seconds exceed the time-out.
void CheckTimeout(TransportState& transport, int32_t timeoutSeconds, const platform::LocalTime& now);

}  // namespace transport
