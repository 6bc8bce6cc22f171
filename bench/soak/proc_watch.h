// What /proc says of a running program: its resident memory now and at its peak, and how many
// descriptors it holds; gathered for the first and the last sixth of a run.
#pragma once
#include <sys/types.h>

namespace soak {

struct ProcLook {
  long RssKiB = 0;  // VmRSS
  long HwmKiB = 0;  // VmHWM
  int Fds = 0;      // entries of /proc/PID/fd
};

// False when the process is gone (or a zombie, which has no memory to show).
bool LookAt(pid_t pid, ProcLook& look);

struct ProcFigures {
  long Looks = 0;
  double RssSumKiB = 0;
  long RssMaxKiB = 0, HwmMaxKiB = 0;
  int FdsMax = 0;
  void Add(const ProcLook& l);
  double RssMeanKiB() const { return Looks ? RssSumKiB / double(Looks) : 0; }
};

}  // namespace soak
