// Load-time state. Every module that keeps state registers how to put it back as it is when
// the program is loaded, so each run of the program (each test scenario) starts afresh.
#pragma once

namespace pc {

// Phases run in order: the machine's memory and processor, then its devices and BIOS,
// then DOS and the run time, then the program's own modules.
enum LoadPhase { PhaseMachine = 0, PhaseDevices = 1, PhaseDos = 2, PhaseProgram = 3 };

struct AtLoad {
  AtLoad(LoadPhase phase, void (*reset)());
};

// Puts every registered module back into its load-time state.
void ResetToLoadState();

// True while the process's first ResetToLoadState runs: static memory still holds what the
// program image starts with (zero where no value is given), so it need not be cleared then; a
// large table cleared anyway would cost a page fault for every page of it.
bool FirstLoad();

}  // namespace pc
