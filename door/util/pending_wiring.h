// The one exit step still being written: the door's port handed back at exit (with the remote
// side of port opening). pending_wiring.cpp holds a stand-in so that the program links and
// runs meanwhile; remove both when that module lands.
#pragma once

// The door's port steps at exit, when a port was opened: FlushOutput(PortHandle), then
// RestoreUartState(PortHandle, DoorSnapshot).
void HandPortBack();
