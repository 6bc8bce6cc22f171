// The two checks made all the time while a call is open: the carrier and the caller's time.
// Either ends the call through FatalExit. The output makes both for every character it writes:
// each is a test of the door state and a comparison, inline, and only the end is a call.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/util/timers.h"

namespace door {

// FatalExit with "Carrier Dropped, returning to BBS.", 5 seconds.
void CarrierDropped();
// FatalExit with "(*** Time limit exceeded ***)", 3 seconds.
void TimeLimitExceeded();

// Carrier lost on a remote call. Without an open door nothing would come of it; without a port
// (one that failed to open, then the exit handling's output) there is no line to ask, and the
// driver must not be.
inline void CheckCarrier() {
  if (Door.LocalMode || !Door.DoorOpen || !DoorPort) return;
  if (!CarrierPresent(DoorPort)) CarrierDropped();
}
// The same on a tick reading already taken (TickCount).
inline void CheckTimeLimitAt(int32_t now) {
  if (Door.DoorOpen && TimerExpiredAt(Door.TimeLeftTimer, now)) TimeLimitExceeded();
}
// The caller's time used up.
inline void CheckTimeLimit() {
  if (Door.DoorOpen) CheckTimeLimitAt(TickCount());
}

}  // namespace door
