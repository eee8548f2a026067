#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/wait.h"

namespace platform {
namespace {

uint64_t RealMonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The test clock: where it stands, and the real moment it started from.
struct VirtualClock {
  bool On = false;
  uint64_t Ms = 0;
  uint64_t StartMs = 0;
  struct timespec StartWall {};
};

VirtualClock& Virtual() {
  static VirtualClock clock = [] {
    VirtualClock c;
    const char* mode = std::getenv("DRVBENCH_CLOCK");
    c.On = mode != nullptr && std::strcmp(mode, "virtual") == 0;
    c.Ms = c.StartMs = RealMonotonicMs();
    clock_gettime(CLOCK_REALTIME, &c.StartWall);
    return c;
  }();
  return clock;
}

struct timespec WallClock() {
  struct timespec ts;
  VirtualClock& v = Virtual();
  if (!v.On) {
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
  }
  uint64_t ns = static_cast<uint64_t>(v.StartWall.tv_nsec) + (v.Ms - v.StartMs) * 1000000;
  ts.tv_sec = v.StartWall.tv_sec + static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  return ts;
}

// Every request reads the clock when it starts and while it waits, and
// localtime_r walks the time zone's rules each time (about a thousand
// instructions, as much as the rest of a short command). The broken-down time of
// the last second read is kept, so further readings within that second cost one
// clock_gettime. glibc's localtime_r reads TZ once only, so nothing is lost.
const struct tm& LocalTimeOf(time_t second) {
  thread_local time_t cachedSecond = -1;
  thread_local struct tm cached {};
  if (second != cachedSecond) {
    localtime_r(&second, &cached);
    cachedSecond = second;
  }
  return cached;
}

}  // namespace

bool ClockIsVirtual() { return Virtual().On; }

LocalTime Now() {
  struct timespec ts = WallClock();
  const struct tm& local = LocalTimeOf(ts.tv_sec);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                   local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

uint64_t MonotonicMs() {
  VirtualClock& v = Virtual();
  if (v.On) return v.Ms++;
  return RealMonotonicMs();
}

uint64_t WatchMs() {
  VirtualClock& v = Virtual();
  return v.On ? v.Ms : RealMonotonicMs();
}

std::string IsoTimestamp() {
  struct timespec ts = WallClock();
  const struct tm& local = LocalTimeOf(ts.tv_sec);
  const int offsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ts.tv_nsec / 1000000), offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

void SleepMs(uint32_t ms) {
  FlushScreenBeforeWaiting();
  VirtualClock& v = Virtual();
  if (v.On) {
    v.Ms += ms;
    return;
  }
  struct timespec ts {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
