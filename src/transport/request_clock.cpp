#include "transport/request_clock.h"

#include "transport/transport_state.h"

namespace transport {

namespace {
constexpr int32_t kSecondsPerDay = 86400;
}

int32_t ClockReading(const platform::LocalTime& t) {
  return t.Day * kSecondsPerDay + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

void StartClock(TransportState& transport, const platform::LocalTime& now) {
  transport.StartTime = ClockReading(now);
  transport.StartMonthSeconds = DaysInMonth(now.Year, now.Month) * kSecondsPerDay;
  transport.Expired = false;
}

int32_t ElapsedSeconds(const TransportState& transport, const platform::LocalTime& now) {
  int32_t reading = ClockReading(now);
  // An earlier day than the start day can only mean the month has changed (a clock
  // put back within the day keeps its day and just reads as less time gone by).
  if (reading / kSecondsPerDay < transport.StartTime / kSecondsPerDay) reading += transport.StartMonthSeconds;
  return reading - transport.StartTime;
}

void CheckTimeout(TransportState& transport, int32_t timeoutSeconds, const platform::LocalTime& now) {
  if (ElapsedSeconds(transport, now) > timeoutSeconds) transport.Expired = true;
}

}  // namespace transport
