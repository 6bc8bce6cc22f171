#include "door/state/time_limit.h"

#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/state/fatal_exit.h"
#include "door/state/pending_wiring.h"
#include "door/util/timers.h"

// A remote call whose port could not be opened has no line to watch (its exit still repaints
// through the output path).
void CheckCarrier() {
  if (!Door.LocalMode && DoorPort && !CarrierPresent(DoorPort)) FatalExit("Carrier Dropped, returning to BBS.", 5);
}

void CheckTimeLimit() {
  if (Door.DoorOpen && TimerExpired(Door.TimeLeftTimer)) FatalExit("(*** Time limit exceeded ***)", 3);
}
