/*
 * Each end of a call is one FatalExit with its own message.
 */
#include "door/io/time_limit.h"

#include "door/io/fatal_exit.h"

namespace door {

void CarrierDropped() { FatalExit("Carrier Dropped, returning to BBS.", 5); }

void TimeLimitExceeded() { FatalExit("(*** Time limit exceeded ***)", 3); }

}  // namespace door
