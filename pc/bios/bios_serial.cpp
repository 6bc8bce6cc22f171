#include "pc/bios/bios_serial.h"

#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"

namespace pc {

namespace {

constexpr uint16_t BiosDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};  // 110 .. 9600 bps

uint32_t Ticks() { return PeekL(BiosDataSeg, BdaTickCounter); }

// Polls until ready() or the port's time-out has passed; false on time-out.
template <typename Ready>
bool WaitFor(uint16_t port, Ready ready) {
  uint32_t limit = uint32_t(PeekB(BiosDataSeg, uint16_t(BdaComTimeouts + port))) * 18;
  uint32_t start = Ticks();
  for (;;) {
    if (ready()) return true;
    uint32_t now = Ticks();
    uint32_t elapsed = now >= start ? now - start : now + TicksPerDay - start;
    if (elapsed > limit) return false;
  }
}

void Status(uint16_t base, Registers& r) {
  r.SetAH(PortIn(uint16_t(base + 5)));
  r.SetAL(PortIn(uint16_t(base + 6)));
}

// DTR and RTS are raised without touching OUT2, so a driver's interrupts on the same UART go on.
void Transmit(uint16_t port, uint16_t base, Registers& r) {
  uint8_t byte = r.AL();
  PortOut(uint16_t(base + 4), uint8_t(PortIn(uint16_t(base + 4)) | 0x03));
  bool ok = WaitFor(port, [&] { return (PortIn(uint16_t(base + 6)) & 0x30) == 0x30; });
  // The last test of THRE and the write are one step: an interrupt handler that fills the
  // holding register in between would have its byte overwritten.
  while (ok) {
    ok = WaitFor(port, [&] { return (PortIn(uint16_t(base + 5)) & 0x20) != 0; });
    if (!ok) break;
    uint16_t flags = SaveFlags();
    Cli();
    bool empty = PortIn(uint16_t(base + 5)) & 0x20;
    if (empty) PortOut(base, byte);
    RestoreFlags(flags);
    if (empty) break;
  }
  uint8_t lsr = PortIn(uint16_t(base + 5));
  r.SetAH(ok ? lsr : uint8_t(lsr | 0x80));
  r.SetAL(byte);
}

void Receive(uint16_t port, uint16_t base, Registers& r) {
  PortOut(uint16_t(base + 4), uint8_t(PortIn(uint16_t(base + 4)) | 0x01));
  uint8_t lsr = 0;
  bool ok = WaitFor(port, [&] { return (PortIn(uint16_t(base + 6)) & 0x20) != 0; }) &&
            WaitFor(port, [&] { return ((lsr = PortIn(uint16_t(base + 5))) & 0x01) != 0; });
  if (!ok) {
    r.SetAH(uint8_t(lsr | 0x80));
    return;
  }
  // The status read that found the byte carries its errors (reading LSR clears them).
  r.SetAL(PortIn(base));
  r.SetAH(lsr & 0x1E);
}

void Initialise(uint16_t base, Registers& r) {
  uint8_t al = r.AL();
  uint16_t divisor = BiosDivisors[al >> 5];
  PortOut(uint16_t(base + 3), 0x80);
  PortOut(base, uint8_t(divisor));
  PortOut(uint16_t(base + 1), uint8_t(divisor >> 8));
  PortOut(uint16_t(base + 3), al & 0x1F);
  PortOut(uint16_t(base + 1), 0);
  Status(base, r);
}

void Int14(Registers& r) { BiosSerialService(r); }

const AtLoad reset(PhaseDevices, [] {
  for (uint16_t i = 0; i < 4; ++i) PokeB(BiosDataSeg, uint16_t(BdaComTimeouts + i), 1);
  SetIntVec(0x14, Int14);
});

}  // namespace

void BiosSerialService(Registers& r) {
  uint16_t port = r.DX;
  if (port > 3) return;
  uint16_t base = PeekW(BiosDataSeg, uint16_t(port * 2));
  if (base == 0) return;
  switch (r.AH()) {
    case 0x00: Initialise(base, r); break;
    case 0x01: Transmit(port, base, r); break;
    case 0x02: Receive(port, base, r); break;
    case 0x03: Status(base, r); break;
    default: break;
  }
}

}  // namespace pc
