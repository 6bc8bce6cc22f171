// Minimal stand-ins, each to be replaced by the module named in pending_wiring.h.
#include "door/state/pending_wiring.h"

#include "pc/load.h"

PortHandle DoorPort = nullptr;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { DoorPort = nullptr; });
}  // namespace

