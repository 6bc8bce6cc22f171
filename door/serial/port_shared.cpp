// Operations written once for all drivers: flushing, counts, the modem status and carrier,
// options, the speed code and the case folding of terminator sets.
#include "door/serial/port_driver.h"
#include "door/serial/uart_registers.h"

#include "pc/cpu/cpu.h"

namespace door {

void FlushInput(PortHandle port) { FlushBuffers(port, true, false); }
void FlushOutput(PortHandle port) { FlushBuffers(port, false, true); }

uint16_t InputCount(PortHandle port) {
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
  return inUsed;
}

uint16_t PortBaseAddress(PortHandle port) { return port ? port->BaseAddress : 0; }

void SetPortOptions(PortHandle port, uint16_t bits) {
  if (port) port->Options = uint16_t(port->Options | (bits & ~ProtectedOptions));
}

void ClearPortOptions(PortHandle port, uint16_t bits) {
  if (port) port->Options = uint16_t(port->Options & ~(bits & ~ProtectedOptions));
}

bool SpeedCode(int32_t speed, uint8_t& code) {
  static constexpr int32_t Quotients[] = {11,   15,   30,    60, 120, 240, 480, 960, 1920,
                                          3840, 5760, 7680, 11520, 5,  7,   13,  20,  180};
  int32_t q = speed / 10;
  for (uint8_t i = 0; i < sizeof Quotients / sizeof Quotients[0]; ++i)
    if (Quotients[i] == q) {
      code = i;
      return true;
    }
  code = 0;
  return false;
}

// Letters then match in either case. The second pass sees the first pass's additions, so the
// neighbours of the letters pair up too (40h with 60h, 5Bh..5Fh with 7Bh..7Fh, 80h with 60h).
void FoldTerminatorCase(TerminatorSet& set) {
  for (int c = 64; c <= 96; ++c)
    if (set.Has(uint8_t(c))) set.Add(uint8_t(c + 32));
  for (int c = 96; c <= 128; ++c)
    if (set.Has(uint8_t(c))) set.Add(uint8_t(c - 32));
}

}  // namespace door
