// The door's exit step: however the program ends, the door hands the line and the screen
// back as it found them, before the port layer's and the utilities' exit steps run.
#pragma once
#include "pc/runtime/runtime.h"

namespace door {

extern pc::ExitProcedure DoorExitSave;  // the exit procedure installed before DoorExit

void InstallDoorExit();
void DoorExit();

}  // namespace door
