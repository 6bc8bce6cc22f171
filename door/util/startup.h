// The door utilities' start-up and their two exit steps: back to the start directory and
// text mode (UtilityExit), and every port closed (CloseAllPorts, installed from here).
#pragma once
#include <cstdint>

#include "pc/runtime.h"

extern uint16_t StartTextMode;
// The exit procedures installed before each exit step, put back by the step.
extern pc::ExitProcedure UtilityExitSave;
extern pc::ExitProcedure PortExitSave;

void UtilityStartup();
void UtilityExit();
// The port layer's exit step as the start-up installs it: puts the chain back, then
// CloseAllPorts.
void PortExitStep();
