/*
 * Keeps the base, IRQ and vector tables and works on a UART through its base address alone,
 * without a port handle. The tables are filled at program load; entries can be replaced later, and
 * indexes 2 and 3 rewritten by an address choice that may ask the BIOS about the machine. Saving
 * and restoring both run type detection, because FIFO state is handled only for a 16550A, and both
 * find the interrupt vector by matching the base in the tables.
 */
#include "door/serial/uart_probe.h"

#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"

namespace door {

uint16_t ComBaseTable[ComTableSize];
uint8_t ComIrqTable[ComTableSize];
uint8_t ComVectorTable[ComTableSize];
uint8_t Com34Selection;

namespace {
constexpr uint16_t InitialBase[ComTableSize] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr uint8_t InitialIrq[ComTableSize] = {4, 3, 4, 3, 3, 3, 3, 3};
constexpr uint8_t InitialVector[ComTableSize] = {0x0C, 0x0B, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};

const pc::AtLoad reset(pc::PhaseProgram, [] {
  for (int i = 0; i < ComTableSize; ++i) {
    ComBaseTable[i] = InitialBase[i];
    ComIrqTable[i] = InitialIrq[i];
    ComVectorTable[i] = InitialVector[i];
  }
  Com34Selection = 2;
});

uint8_t In(uint16_t base, uint16_t reg) { return pc::PortIn(uint16_t(base + reg)); }
void Out(uint16_t base, uint16_t reg, uint8_t v) { pc::PortOut(uint16_t(base + reg), v); }

void SetEntry(uint8_t index, uint16_t base, uint8_t irq, uint8_t vector) {
  ComBaseTable[index] = base;
  ComIrqTable[index] = irq;
  ComVectorTable[index] = vector;
}

// The divisor latch is reached by setting LCR bit 7; nothing may see the latch half-way.
void WriteDivisor(uint16_t base, uint8_t lcr, uint8_t low, uint8_t high) {
  // While bit 7 is set, the latch hides the data and IER registers, so an interrupt handler would
  // reach the divisor instead. Writing lcr last brings them back.
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  Out(base, UartLcr, uint8_t(lcr | LcrDivisorLatch));
  Out(base, UartDivisorLow, low);
  Out(base, UartDivisorHigh, high);
  Out(base, UartLcr, lcr);
  pc::RestoreFlags(flags);
}
}  // namespace

void UartSetComResources(uint8_t index, uint16_t base, uint8_t irq, uint8_t vector) {
  PortError = 0;
  if (index >= ComTableSize) return;
  if (base != 0) ComBaseTable[index] = base;
  if (irq != 0) {
    ComIrqTable[index] = irq;
    // IRQ 4 gives vector 0Ch; IRQ 10, on the second controller, gives 72h.
    if (vector == 0) ComVectorTable[index] = uint8_t(irq <= 7 ? irq + 8 : irq + 0x68);
  }
  if (vector != 0) {
    ComVectorTable[index] = vector;
    if (irq == 0) ComIrqTable[index] = uint8_t(vector <= 0x0F ? vector - 8 : vector - 0x68);
  }
  // Selection 3 makes ApplyCom34Selection return early, so it cannot overwrite the values just
  // set. It covers both indexes, whichever was changed.
  if (index == 2 || index == 3) Com34Selection = 3;
}

void ApplyCom34Selection(uint8_t index) {
  if (index != 2 && index != 3) return;
  bool ps2;
  switch (Com34Selection) {
    case 0: ps2 = true; break;
    case 1: ps2 = false; break;
    case 2: ps2 = IsPs2Machine(); break;
    default: return;
  }
  if (ps2)
    SetEntry(index, index == 2 ? 0x3220 : 0x3228, 3, 0x0B);
  else if (index == 2)
    SetEntry(2, 0x3E8, 4, 0x0C);
  else
    SetEntry(3, 0x2E8, 3, 0x0B);
}

bool IsPs2Machine() {
  if (pc::PeekB(0xF000, 0xFFFE) > 0xFC) return false;
  pc::Registers r;
  r.SetAH(0xC0);
  // ES:BX starts at zero so that a BIOS that returns no table can be told from one that does.
  r.ES = 0;
  r.BX = 0;
  pc::Intr(0x15, r);
  if ((r.ES == 0 && r.BX == 0) || (r.Flags & pc::CarryFlag)) return false;
  uint8_t model = pc::PeekB(r.ES, uint16_t(r.BX + 2));
  uint8_t submodel = pc::PeekB(r.ES, uint16_t(r.BX + 3));
  if (submodel & 0x80) return false;
  if (model < 0xFC) return true;
  // Submodels from 80h up were refused above, so model FCh passes with 04h to 7Fh.
  return model == 0xFC && submodel > 3;
}

// An address with no device usually reads FFh, which fails on the unused bits.
bool UartPlausible(uint16_t base) {
  return (In(base, UartIer) & IerUnused) == 0 && (In(base, UartIir) & IirUnused) == 0 &&
         (In(base, UartMcr) & McrUnused) == 0;
}

bool UartIerWritable(uint16_t base) {
  uint8_t saved = In(base, UartIer);
  Out(base, UartIer, 0);
  uint8_t back = In(base, UartIer);
  Out(base, UartIer, saved);
  return back == 0;
}

// The scratch register separates out the 8250B, which has none; the top two IIR bits, read after
// switching the FIFO on, tell the rest apart: C0h gives 3, a 16550A.
UartType DetectUartType(uint16_t base, bool checkPresence) {
  if (checkPresence && (!UartPlausible(base) || !UartIerWritable(base))) return UartNone;
  uint8_t scratch = In(base, UartScr);
  Out(base, UartScr, 0xF0);
  if (In(base, UartScr) != 0xF0) return Uart8250B;
  Out(base, UartScr, scratch);
  // Read before FCR is written, as afterwards IIR would no longer show whether the FIFO had been
  // on.
  uint8_t saved = In(base, UartIir);
  Out(base, UartFcr, FcrEnable | FcrTrigger14);
  uint8_t probe = In(base, UartIir);
  if ((saved & IirFifoBits) != IirFifoBits) {  // the FIFO was off: leave it off
    Out(base, UartFcr, FcrEnable);
    Out(base, UartFcr, 0x00);
  }
  switch (probe >> 6) {
    case 2: return Uart16550;
    case 3: return Uart16550A;
    default: return Uart16450;  // 00, and 01, which no UART of the family shows
  }
}

void SetUartFifo(uint16_t base, bool on, uint8_t triggerLevel) {
  Out(base, UartFcr, FcrEnable);
  if (!on) {
    Out(base, UartFcr, 0x00);
    return;
  }
  // Rounds down to a level the chip has: 10 gives 8, and anything below 4 gives 1.
  uint8_t trigger = triggerLevel < 4 ? FcrTrigger1 : triggerLevel < 8 ? FcrTrigger4 : triggerLevel < 14 ? FcrTrigger8 : FcrTrigger14;
  Out(base, UartFcr, uint8_t(FcrEnable | trigger));
}

void SnapshotUart(uint16_t base, UartSnapshot& snapshot) {
  snapshot.Ier = In(base, UartIer);
  snapshot.Mcr = In(base, UartMcr);
  snapshot.Lcr = In(base, UartLcr);
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  Out(base, UartLcr, uint8_t(snapshot.Lcr | LcrDivisorLatch));
  snapshot.DivisorLow = In(base, UartDivisorLow);
  snapshot.DivisorHigh = In(base, UartDivisorHigh);
  Out(base, UartLcr, snapshot.Lcr);
  pc::RestoreFlags(flags);
  // FifoState is left unset for other types; ApplyUartSnapshot makes the same type test before
  // using it.
  if (DetectUartType(base, false) == Uart16550A) snapshot.FifoState = In(base, UartIir);
  for (int i = 0; i < ComTableSize; ++i)
    if (ComBaseTable[i] == base) {
      // The first entry with this base supplies the vector; with no match, snapshot.Vector is left
      // as it was.
      snapshot.Vector = pc::GetIntVec(ComVectorTable[i]);
      break;
    }
}

void ApplyUartSnapshot(uint16_t base, const UartSnapshot& snapshot) {
  Out(base, UartIer, snapshot.Ier);
  Out(base, UartMcr, snapshot.Mcr);
  WriteDivisor(base, snapshot.Lcr, snapshot.DivisorLow, snapshot.DivisorHigh);
  // A FIFO found on comes back with trigger 8, whatever its trigger was.
  if (DetectUartType(base, false) == Uart16550A)
    SetUartFifo(base, (snapshot.FifoState & IirFifoBits) == IirFifoBits, 8);
  for (int i = 0; i < ComTableSize; ++i)
    if (ComBaseTable[i] == base) pc::SetIntVec(ComVectorTable[i], snapshot.Vector);
}

}  // namespace door
