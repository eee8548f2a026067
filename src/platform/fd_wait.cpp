/*
 * Polls in rounds against an absolute deadline, working out the time left afresh each round.
 * ConnectionClosed builds on this with deadline 0, which makes WaitForFd look once without
 * blocking.
 */
#include "platform/fd_wait.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/wait.h"

namespace platform {

short WaitForFd(int fd, short events, uint64_t deadlineMs) {
  for (;;) {
    uint64_t now = MonotonicMs();
    // The cap keeps the difference within an int: with 150000 ms left, this round waits 60000 at
    // most.
    int timeout = now >= deadlineMs ? 0 : static_cast<int>(std::min<uint64_t>(deadlineMs - now, 60000));
    if (timeout > 0) FlushScreenBeforeWaiting();
    struct pollfd watch {fd, events, 0};
    int ready = poll(&watch, 1, timeout);
    if (ready > 0) return watch.revents;
    if (ready < 0 && errno != EINTR) return POLLERR;
    if (ready == 0 && MonotonicMs() >= deadlineMs) return 0;
  }
}

bool ConnectionClosed(int fd) {
  short shown = WaitForFd(fd, POLLIN, 0);
  if (shown & (POLLERR | POLLNVAL)) return true;
  if (!(shown & (POLLIN | POLLHUP))) return false;
  char byte;
  // POLLIN shows for both waiting data and end of stream; peeking tells them apart, 0 meaning the
  // end.
  ssize_t count = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // End of stream, or an error other than "nothing there after all".
  return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace platform
