#include "door/startup.h"

#include "door/call/exit_handling.h"
#include "door/io/ansi_terminal.h"
#include "door/io/control_codes.h"
#include "door/io/saved_screens.h"
#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/util/files.h"
#include "door/util/local_screen.h"
#include "door/util/timers.h"
#include "pc/cpu/memory.h"
#include "pc/files/file_io.h"
#include "pc/machine/load.h"

namespace door {

uint16_t StartTextMode = 0;
pc::ExitProcedure UtilityExitSave = nullptr;
pc::ExitProcedure PortExitSave = nullptr;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  StartTextMode = 0;
  UtilityExitSave = nullptr;
  PortExitSave = nullptr;
});
}  // namespace

void UtilityStartup() {
  UtilityExitSave = pc::ExitProc;
  pc::ExitProc = UtilityExit;
  StartTextMode = ConsoleTextMode();
  EmptySavedScreens();
  ScrambleText(BuiltInDefaultText);
  // Bare file names are then looked for in the program's own directory.
  GetStartDirectory();
  GetProgramDirectory();
  pc::ChDir(ProgramDirectory);
  ResetControlCodeParser();
  VideoSegment = FindVideoSegment();
  TickSource = pc::MakeFar(pc::BiosDataSeg, pc::BdaTickCounter);
  pc::HeapNonFatal = true;
  InstallNullDriver();
  EmptyPortTable();
  PortExitSave = pc::ExitProc;
  pc::ExitProc = PortExitStep;
  BindReplyByteHookToNull();
  AnsiReset();
  AnsiTerminal.AnsiBellHook = Beep;
  AnsiTerminal.AnsiClearHook = ClearWindow;
}

void PortExitStep() {
  pc::ExitProc = PortExitSave;
  CloseAllPorts();
}

void UtilityExit() {
  pc::ExitProc = UtilityExitSave;
  pc::ChDir(StartDirectory);
  // Setting a mode clears the screen: only a mode that was changed is set back, so the screen
  // the door's exit step has just restored stays for the sysop.
  if (ConsoleTextMode() != StartTextMode) SetConsoleTextMode(StartTextMode);
}

void DoorStartup() {
  InstallDoorExit();
  SaveScreen(0);
  GetCursorShape(NormalCursorShape);
  DoorStateInit();
  ClearWindow();
}

}  // namespace door
