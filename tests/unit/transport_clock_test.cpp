// The whole-second clock of the request wait, across midnight and the change of month.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "scsimgr/manager.h"
#include "transport/request_clock.h"
#include "transport/transport_state.h"

namespace {

// Checks a clock that reads the time as whole seconds within the month, and the time-out rule
// built on it. At makes fixed local times, so no result depends on the real clock. StartClock
// stores a reading in the TransportState and clears Expired; CheckTimeout and ElapsedSeconds then
// measure a later time against that state, so StartClock has to come first.
platform::LocalTime At(int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
  return platform::LocalTime{year, month, day, 0, hour, minute, second, hundredths};
}

TEST(RequestClock, ReadsSecondsWithinTheMonthIgnoringHundredths) {
  // The day number counts from 1, so the first midnight of a month reads one full day, 86400, and
  // not 0.
  EXPECT_EQ(transport::ClockReading(At(2026, 3, 1, 0, 0, 0)), 86400);
  EXPECT_EQ(transport::ClockReading(At(2026, 3, 17, 13, 45, 9, 99)), 17 * 86400 + 13 * 3600 + 45 * 60 + 9);
  EXPECT_EQ(transport::ClockReading(At(2026, 1, 31, 23, 59, 59)), 31 * 86400 + 86399);
}

TEST(RequestClock, KnowsTheLengthOfEveryMonth) {
  EXPECT_EQ(transport::DaysInMonth(2026, 1), 31);
  EXPECT_EQ(transport::DaysInMonth(2026, 2), 28);
  EXPECT_EQ(transport::DaysInMonth(2024, 2), 29);
  // Century years are leap years only when 400 divides them: 2100 gets 28 days, 2000 gets 29.
  EXPECT_EQ(transport::DaysInMonth(2100, 2), 28);
  EXPECT_EQ(transport::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(transport::DaysInMonth(2026, 4), 30);
  EXPECT_EQ(transport::DaysInMonth(2026, 12), 31);
}

TEST(RequestClock, ExpiresAtTheFirstCheckPastTheTimeOut) {
  transport::TransportState t;
  // Set beforehand so that the check below proves StartClock clears a flag left by an earlier
  // request.
  t.Expired = true;
  transport::StartClock(t, At(2026, 5, 10, 8, 0, 0, 99));
  EXPECT_FALSE(t.Expired);
  transport::CheckTimeout(t, 10, At(2026, 5, 10, 8, 0, 10, 99));
  EXPECT_FALSE(t.Expired) << "10 whole seconds are not more than 10";
  // Only 0.01 s after the check before, but the whole-second difference goes from 10 to 11, which
  // is more than 10.
  CheckTimeout(t, 10, At(2026, 5, 10, 8, 0, 11, 0));
  EXPECT_TRUE(t.Expired);
}

TEST(RequestClock, TimeOutZeroExpiresWhenTheSecondChanges) {
  transport::TransportState t;
  transport::StartClock(t, At(2026, 5, 10, 8, 0, 0, 98));
  transport::CheckTimeout(t, 0, At(2026, 5, 10, 8, 0, 0, 99));
  EXPECT_FALSE(t.Expired);
  CheckTimeout(t, 0, At(2026, 5, 10, 8, 0, 1, 0));
  EXPECT_TRUE(t.Expired);
}

TEST(RequestClock, RunsOnAcrossMidnight) {
  transport::TransportState t;
  transport::StartClock(t, At(2026, 5, 10, 23, 59, 58));
  EXPECT_EQ(transport::ElapsedSeconds(t, At(2026, 5, 11, 0, 0, 3)), 5);
}

TEST(RequestClock, CarriesTheElapsedTimeAcrossTheChangeOfMonth) {
  struct Case {
    platform::LocalTime Start, Now;
    int32_t Elapsed;
  } cases[] = {
      {At(2026, 1, 31, 23, 59, 58), At(2026, 2, 1, 0, 0, 3), 5},
      {At(2026, 4, 30, 23, 59, 50), At(2026, 5, 1, 0, 0, 10), 20},
      {At(2026, 2, 28, 23, 59, 59), At(2026, 3, 1, 0, 0, 0), 1},
      {At(2024, 2, 29, 23, 0, 0), At(2024, 3, 1, 1, 0, 0), 7200},
      {At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 1), 2},
  };
  for (const Case& c : cases) {
    transport::TransportState t;
    transport::StartClock(t, c.Start);
    EXPECT_EQ(transport::ElapsedSeconds(t, c.Now), c.Elapsed) << c.Start.Month << "/" << c.Start.Day;
  }
}

TEST(RequestClock, ARequestSpanningTheChangeOfMonthStillExpires) {
  transport::TransportState t;
  transport::StartClock(t, At(2026, 1, 31, 23, 59, 55));
  transport::CheckTimeout(t, 10, At(2026, 2, 1, 0, 0, 5));
  EXPECT_FALSE(t.Expired);
  CheckTimeout(t, 10, At(2026, 2, 1, 0, 0, 6));
  EXPECT_TRUE(t.Expired);
}

TEST(RequestClock, AClockPutBackWithinTheDayIsNotAChangeOfMonth) {
  transport::TransportState t;
  // The reading falls by 3594 s with the month unchanged. Adding October's 31 days here would give
  // 2674806 s and expire the request at once.
  transport::StartClock(t, At(2026, 10, 25, 2, 59, 59));
  // One hour back: less time has gone by, not a month more.
  transport::CheckTimeout(t, 10, At(2026, 10, 25, 2, 0, 5));
  EXPECT_FALSE(t.Expired);
  EXPECT_LT(transport::ElapsedSeconds(t, At(2026, 10, 25, 2, 0, 5)), 0);
}

}  // namespace
