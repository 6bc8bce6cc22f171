// The two checks made all the time while a call is open: the carrier and the caller's time.
// Either ends the call through FatalExit.
#pragma once
#include <cstdint>

namespace door {

// Carrier lost on a remote call: "Carrier Dropped, returning to BBS.", 5 seconds.
void CheckCarrier();
// The caller's time used up: "(*** Time limit exceeded ***)", 3 seconds.
void CheckTimeLimit();
// The same on a tick reading already taken (TickCount).
void CheckTimeLimitAt(int32_t now);

}  // namespace door
