// Waiting on a file descriptor the SCSI manager's backends talk through (an iSCSI
// connection's socket, the sg driver's device node) until a moment on the
// monotonic clock (platform::MonotonicMs).
#pragma once
#include <cstdint>

namespace platform {

// Waits until fd shows one of events (POLLIN, POLLOUT) or deadlineMs passes, and
// returns what it showed, POLLHUP and POLLERR included; 0 when the deadline came
// first. A deadline already past just looks. A signal that cuts the wait short waits
// again for what is left.
short WaitForFd(int fd, short events, uint64_t deadlineMs);

// True when the peer of a connected socket has closed it or the connection has
// failed; data waiting to be read is left where it is.
bool ConnectionClosed(int fd);

}  // namespace platform
