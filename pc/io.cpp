/*
 * Routes each port access through a table with one device entry per port, then reaches a safe
 * point.
 */
#include "pc/io.h"

#include <array>

#include "pc/cpu.h"
#include "pc/load.h"

namespace pc {

namespace {
std::array<IoDevice, 0x10000> Bus;
const AtLoad reset(PhaseMachine, [] { Bus.fill(IoDevice{}); });
}  // namespace

void ClaimPorts(uint16_t first, uint16_t last, IoDevice device) {
  // The counter is wider than a port number: a 16-bit one would wrap after FFFFh and never pass
  // last.
  for (uint32_t p = first; p <= last; ++p) Bus[p] = device;
}
void ReleasePorts(uint16_t first, uint16_t last) {
  for (uint32_t p = first; p <= last; ++p) Bus[p] = IoDevice{};
}

uint8_t PortIn(uint16_t port) {
  const IoDevice& d = Bus[port];
  uint8_t v = d.Read ? d.Read(d.Self, port) : 0xFF;
  SafePoint();  // an interrupt is taken after the instruction
  return v;
}

void PortOut(uint16_t port, uint8_t value) {
  const IoDevice& d = Bus[port];
  if (d.Write) d.Write(d.Self, port, value);
  SafePoint();
}

}  // namespace pc
