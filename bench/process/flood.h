// A call of the built program whose telnet peer, once the grid menu is on its screen, floods
// option requests (WILL 200, DO and DONT suppress-go-ahead) and reads nothing more, on an
// inherited TCP socket (fd:3,telnet), under /usr/bin/time -v: the program must end the call by
// itself, its memory bounded.
#pragma once
#include "bench/process/calls.h"

namespace bench {

struct Flood {
  double PeakKiB = 0;     // peak resident memory of the whole call
  double EndedAfter = 0;  // seconds from the flood's start to the program's end
  long long Sent = 0;     // bytes of requests the peer got rid of
};

// Throws when the call does not come to its menu or does not end within limitSeconds.
Flood FloodingPeer(const Layout& l, double limitSeconds);

}  // namespace bench
