/*
 * Holds the current host and runs the registered device pumps in the order they were added.
 */
#include "pc/host.h"

#include <vector>

#include "pc/load.h"

namespace pc {

Host* CurrentHost = nullptr;

namespace {
std::vector<void (*)()> Pumps;
const AtLoad reset(PhaseMachine, [] { Pumps.clear(); });
}  // namespace

void AddDevicePump(void (*pump)()) { Pumps.push_back(pump); }

void PumpDevices() {
  for (auto* p : Pumps) p();
}

}  // namespace pc
