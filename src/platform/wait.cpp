#include "platform/wait.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace platform {

void FlushScreenBeforeWaiting() { std::fflush(stdout); }

void SleepUntilMs(uint64_t deadlineMs) {
  // A moment already past costs no system call: most simulated answers are due at once.
  uint64_t now = MonotonicMs();
  if (now >= deadlineMs) return;
  FlushScreenBeforeWaiting();
  if (ClockIsVirtual()) {
    SleepMs(static_cast<uint32_t>(std::min<uint64_t>(deadlineMs - now, UINT32_MAX)));
    return;
  }
  struct timespec at {static_cast<time_t>(deadlineMs / 1000), static_cast<long>(deadlineMs % 1000) * 1000000L};
  // An absolute wake-up on the same clock MonotonicMs reads: a signal that cuts the
  // sleep short just sleeps again for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace platform
