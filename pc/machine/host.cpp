/*
 * Holds the current host and runs the device pumps.
 */
#include "pc/machine/host.h"

#include <vector>

#include "pc/machine/load.h"

namespace pc {

Host* CurrentHost = nullptr;

namespace {
std::vector<bool (*)()> Pumps;
const AtLoad reset(PhaseMachine, [] { Pumps.clear(); });
}  // namespace

void AddDevicePump(bool (*pump)()) { Pumps.push_back(pump); }

bool PumpDevices() {
  bool moved = false;
  // The call stands first, so each pump runs even after another moved something.
  for (auto* p : Pumps) moved = p() || moved;
  return moved;
}

}  // namespace pc
