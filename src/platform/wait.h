// Waiting for a moment on the monotonic clock (platform::MonotonicMs), for the
// SCSI manager's backends: a request's answer is due then, or the console's wait
// ends then.
#pragma once
#include <cstdint>

namespace platform {

// Sleeps until the monotonic clock reaches deadlineMs; returns at once when it has.
void SleepUntilMs(uint64_t deadlineMs);

}  // namespace platform
