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

}  // namespace pc
