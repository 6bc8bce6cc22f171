// The door library's start-ups, which see every layer they start: the utilities' start-up with
// its two exit steps (back to the start directory and text mode, UtilityExit; every port
// closed, PortExitStep), and the door's own start-up, which the program runs after the port
// layer's.
#pragma once
#include <cstdint>

#include "pc/runtime/runtime.h"

namespace door {

extern uint16_t StartTextMode;
// The exit procedures installed before each exit step, put back by the step.
extern pc::ExitProcedure UtilityExitSave;
extern pc::ExitProcedure PortExitSave;

void UtilityStartup();
void UtilityExit();
// The port layer's exit step as the start-up installs it: puts the chain back, then
// CloseAllPorts.
void PortExitStep();

// The door's exit step installed, the screen found at start saved, the door state given its
// start-up values, the screen cleared.
void DoorStartup();

}  // namespace door
