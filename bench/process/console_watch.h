// A console attached to a running call, as slx-console attaches (host/console_protocol.h), for
// the whole-process measurements: how soon a change of the call's screen reaches it.
#pragma once
#include <string>
#include <vector>

#include "bench/process/calls.h"

namespace bench {

struct WatchFigures {
  std::vector<double> ConsoleMs;  // a caller's key to its echo in a frame at the console
  std::vector<double> CallerMs;   // the same key to its echo at the caller
};

// A remote call publishing its console in a directory under the layout, a console attached to
// it, and `keys` digits typed at the grid menu by the caller, each erased again.
WatchFigures KeysWatched(const Layout& l, int keys);

}  // namespace bench
