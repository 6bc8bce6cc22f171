// Microseconds of the monotonic clock, for the host's own intervals (the console's drawing and
// key rates, the lines' output batches); the program's time is LinuxHost::LocalMicros.
#pragma once
#include <time.h>

#include <cstdint>

namespace host {

inline int64_t MonotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace host
