// Waiting for a moment on the monotonic clock (platform::MonotonicMs), for the
// SCSI manager's backends: a request's answer is due then, or the console's wait
// ends then.
#pragma once
#include <cstdint>

namespace platform {

// Sleeps until the monotonic clock reaches deadlineMs; returns at once when it has.
void SleepUntilMs(uint64_t deadlineMs);

// Hands on everything written to the screen (standard output) so far. Every wait
// calls it first (for a drive, a child program, a key, a moment): on a pipe the
// console's output is buffered, and a reader at its other end (`drvbench | tee
// log`) is to see "Formating in progress ..." while the format runs, not after.
// Nothing waiting in the buffer costs nothing.
void FlushScreenBeforeWaiting();

}  // namespace platform
