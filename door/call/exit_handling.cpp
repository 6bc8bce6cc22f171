/*
 * Puts DoorExit at the head of the exit procedures and saves the one installed before, to follow
 * it. InstallDoorExit must run only once: a second call would save DoorExit as its own successor.
 */
#include "door/call/exit_handling.h"

#include "door/call/port_open_remote.h"
#include "door/io/saved_screens.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "pc/machine/load.h"

namespace door {

pc::ExitProcedure DoorExitSave = nullptr;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { DoorExitSave = nullptr; });
}  // namespace

void InstallDoorExit() {
  DoorExitSave = pc::ExitProc;
  pc::ExitProc = DoorExit;
}

void DoorExit() {
  pc::ExitProc = DoorExitSave;
  SetDoorOpen(false);
  if (!Door.LocalMode) HandPortBack();
  switch (Door.ExitScreenMode) {
    case 0: RestoreScreen(0); break;
    case 1: RestoreScreen(1); break;
    case 4:
      SetTextWindow(1, 1, 80, Door.ScreenRows);
      ClearWindow();
      break;
    default: break;
  }
  // Last, because the restores above need the saved screens.
  FreeSavedScreens();
}

}  // namespace door
