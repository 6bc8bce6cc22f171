/*
 * Wraps poll() in a loop that works out the remaining time anew on each pass, so interruptions do
 * not stretch the deadline.
 */
#include "host/wait.h"

#include <cerrno>
#include <climits>

#include "host/monotonic_clock.h"

namespace host {

int WaitForEvents(pollfd* fds, size_t n, int64_t deadline, bool (*giveUp)()) {
  for (;;) {
    int ms = -1;
    if (deadline != NoTimeLimit) {
      int64_t left = deadline - MonotonicMicros();
      // Rounded up: a wait never ends before its deadline.
      ms = left <= 0 ? 0 : left >= int64_t(INT_MAX) * 1000 ? INT_MAX : int((left + 999) / 1000);
    }
    int r = ::poll(fds, nfds_t(n), ms);
    if (r >= 0 || errno != EINTR || !giveUp || giveUp()) return r;
  }
}

// Also true for POLLERR, POLLHUP or POLLNVAL, which poll() reports without being asked.
bool WaitForDescriptor(int fd, short events, int64_t deadline, bool (*giveUp)()) {
  pollfd p{fd, events, 0};
  return WaitForEvents(&p, 1, deadline, giveUp) > 0;
}

}  // namespace host
