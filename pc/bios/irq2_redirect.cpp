// The AT BIOS's handler of the second controller's input 1 (vector 71h). The bus's IRQ 2 is
// wired there on an AT, while software written for IRQ 2 installs its handler at vector 0Ah:
// the BIOS ends the interrupt at the second controller and issues interrupt 0Ah, whose handler
// ends it at the first. Without it both controllers would keep the interrupt in service and
// every IRQ below it in priority would stay blocked.
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/machine/load.h"

namespace pc {

namespace {

void Irq9(Registers& r) {
  PortOut(0xA0, 0x20);
  Intr(0x0A, r);
}

const AtLoad reset(PhaseDevices, [] { SetIntVec(0x71, Irq9); });

}  // namespace

}  // namespace pc
