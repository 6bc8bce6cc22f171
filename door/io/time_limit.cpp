#include "door/io/time_limit.h"

#include "door/io/fatal_exit.h"
#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/util/timers.h"

namespace door {

void CheckCarrier() {
  // Without an open door nothing would come of it; without a port (one that failed to open,
  // then the exit handling's output) there is no line to ask, and the driver must not be.
  if (Door.LocalMode || !Door.DoorOpen || !DoorPort) return;
  if (!CarrierPresent(DoorPort)) FatalExit("Carrier Dropped, returning to BBS.", 5);
}

void CheckTimeLimit() {
  if (Door.DoorOpen) CheckTimeLimitAt(TickCount());
}

void CheckTimeLimitAt(int32_t now) {
  if (Door.DoorOpen && TimerExpiredAt(Door.TimeLeftTimer, now)) FatalExit("(*** Time limit exceeded ***)", 3);
}

}  // namespace door
