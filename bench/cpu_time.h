// The processor time of a running process as /proc tells it, for the measurements that set a
// program's CPU against the wall clock.
#pragma once
#include <sys/types.h>

namespace bench {

// CPU time (user + system) the process has used so far, in seconds: schedstat's nanoseconds
// where the kernel keeps them, else stat's clock ticks; 0 when the process is gone.
double CpuSeconds(pid_t pid);

}  // namespace bench
