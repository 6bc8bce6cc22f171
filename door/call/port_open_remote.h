// Opening the call, the remote side: the port driver of DeviceType installed and the caller's
// port opened as the BBS left it (speed read back, the UART's state saved for the exit, DTR
// and RTS raised), and the caller's terminal probed for RIP and MAX graphics. At exit the port
// is handed back as it was found.
#pragma once
#include "door/serial/port_driver.h"

namespace door {

// The UART's registers and vector as found at opening, written back at exit.
extern UartSnapshot DoorSnapshot;

// Installs the driver and opens PortIndex; a port the driver cannot open ends the call.
bool OpenPortDriver();
// Each true when the caller's terminal answered its probe.
bool ProbeRip();
bool ProbeMax();

// The door's port steps at exit, when a port was opened: queued output discarded, then the
// UART's registers and vector put back as they were at opening.
void HandPortBack();

}  // namespace door
