// The handle of the door's open port, which the remote side of port opening will own; it is
// defined in pending_wiring.cpp until that module lands.
#pragma once

#include "door/serial/port_driver.h"

// The door's open port; none in a local run and before opening.
extern PortHandle DoorPort;
