// slx-console DIR: the running calls of a consoles directory, one line each: the node, the
// caller, the line, since when, and what the status line shows. What calls that have ended left
// there is removed on the way and said.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/console_directory.h"
#include "programs/slx-console/connection.h"

namespace console {

// What a call says of itself.
struct CallInfo {
  host::ConsoleNode Node;
  std::string Caller, Line, Status;
  int64_t Since = 0;
  bool Watched = false;
  bool Answered = false;  // false: the call did not answer in time
};

struct Listing {
  std::vector<CallInfo> Calls;
  std::vector<host::ConsoleNode> Ended;  // nodes whose leftovers were removed
};

// The calls of dir (a private directory already checked).
Listing ListCalls(const ConsoleDirectory& dir);
// The listing as the sysop reads it; `now` decides whether a start shows its date.
std::string ListingText(const Listing& l, const std::string& dir, int64_t now);

}  // namespace console
