// The host's one way to wait with a time-out: poll() on descriptors until one has an event, a
// deadline of the monotonic clock has passed, or a signal came that the waiter gives up for.
#pragma once
#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace host {

constexpr int64_t NoTimeLimit = INT64_MAX;

// Waits until an event on fds (poll's count), until `deadline` (MonotonicMicros; 0 then), or
// until a signal interrupts the wait and giveUp (null: always) says to stop (-1, errno EINTR).
// Other errors of poll() are -1 with their errno. A signal the waiter does not give up for
// starts the wait again for the time that is left.
int WaitForEvents(pollfd* fds, size_t n, int64_t deadline, bool (*giveUp)() = nullptr);

// The same for one descriptor: whether it had one of the events before the deadline.
bool WaitForDescriptor(int fd, short events, int64_t deadline, bool (*giveUp)() = nullptr);

}  // namespace host
