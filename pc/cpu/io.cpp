/*
 * Holds the table that gives each I/O port its device.
 */
#include "pc/cpu/io.h"

#include "pc/machine/load.h"

namespace pc {

IoDevice Bus[0x10000];

namespace {
const AtLoad reset(PhaseMachine, [] {
  if (!FirstLoad())
    for (IoDevice& d : Bus) d = IoDevice{};
});
}  // namespace

void ClaimPorts(uint16_t first, uint16_t last, IoDevice device) {
  // The counter is wider than a port number, so a range ending at FFFF terminates.
  for (uint32_t p = first; p <= last; ++p) Bus[p] = device;
}
void ReleasePorts(uint16_t first, uint16_t last) {
  for (uint32_t p = first; p <= last; ++p) Bus[p] = IoDevice{};
}

}  // namespace pc
