#include "pc/machine/load.h"

#include <vector>

namespace pc {

namespace {
struct Entry {
  LoadPhase Phase;
  void (*Reset)();
};
// Function-local so registration from other translation units' static objects is safe.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}
}  // namespace

AtLoad::AtLoad(LoadPhase phase, void (*reset)()) { Entries().push_back({phase, reset}); }

namespace {
int Loads = 0;  // ResetToLoadState calls begun
}  // namespace

bool FirstLoad() { return Loads == 1; }

void ResetToLoadState() {
  ++Loads;
  for (int phase = PhaseMachine; phase <= PhaseProgram; ++phase)
    for (const Entry& e : Entries())
      if (e.Phase == phase) e.Reset();
}

}  // namespace pc
