#include "pc/cpu/pic.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/machine/load.h"

namespace pc {

Pic8259 Pics[2];
unsigned long InterruptsAcknowledged;

uint32_t IrqSources[16];

namespace {
bool SlaveOut;         // the second controller's output, on the first's input 2

// The highest-priority input that may interrupt now: requested, not masked, and above every
// input in service (fully nested: input 0 first). -1 when none.
// Asked at every change of requests, masks and service, so done with bit operations: the lowest
// pending input, unless an input at or above it is in service.
inline int Resolve(const Pic8259& p, unsigned requests) {
  unsigned pending = requests & ~unsigned(p.Imr) & 0xFFu;
  if (pending == 0) return -1;
  int input = std::countr_zero(pending);
  if (p.Isr & ((2u << input) - 1)) return -1;
  return input;
}

inline int SlaveInput() { return Resolve(Pics[1], Pics[1].Irr); }

// The first controller's requests, with the second's output on input 2.
inline unsigned MasterRequests() { return (Pics[0].Irr & ~0x04u) | (SlaveOut ? 0x04u : 0u); }

inline bool Requested() { return Resolve(Pics[0], MasterRequests()) >= 0; }

// The processor's INTR input follows every change of requests, masks and service; the second
// controller's output follows every change of its own.
inline void DriveLine() { InterruptLine = Requested(); }
inline void SecondChanged() { SlaveOut = SlaveInput() >= 0; }

bool RequestedNow() { return Requested(); }

int Acknowledge() {
  // The interrupt flag is the main line's: a handler must never run while it is clear, and
  // handlers never nest here (they do not turn interrupts on).
  if (!InterruptsEnabled() || InInterruptHandler()) {
    std::fprintf(stderr, "pc: interrupt delivered while the main line has interrupts off\n");
    std::abort();
  }
  int m = Resolve(Pics[0], MasterRequests());
  if (m < 0) return -1;
  ++InterruptsAcknowledged;
  Pics[0].Isr |= uint8_t(1 << m);
  int vector;
  if (m != 2) {
    Pics[0].Irr &= uint8_t(~(1 << m));
    vector = Pics[0].VectorBase + m;
  } else {
    int s = SlaveInput();
    Pics[1].Isr |= uint8_t(1 << s);
    Pics[1].Irr &= uint8_t(~(1 << s));
    vector = Pics[1].VectorBase + s;
    SecondChanged();
  }
  // The input just taken is in service: nothing of its priority or below can interrupt now, and
  // nothing above it was requested, or that would have been taken.
  InterruptLine = false;
  return vector;
}

void EndOfInterrupt(Pic8259& p, uint8_t command) {
  switch (command & 0xE0) {
    case 0x20:  // non-specific: the highest priority in service
      p.Isr &= uint8_t(p.Isr - 1);
      break;
    case 0x60:  // specific
      p.Isr &= uint8_t(~(1 << (command & 7)));
      break;
    default:  // rotation modes: not used on the PC
      break;
  }
}

uint8_t Read(void* self, uint16_t port) {
  Pic8259& p = *static_cast<Pic8259*>(self);
  if (port & 1) return p.Imr;
  return p.ReadIsr ? p.Isr : p.Irr;
}

void Program(Pic8259& p, uint16_t port, uint8_t v) {
  if (!(port & 1)) {
    if (v & 0x10) {  // initialisation word 1: mask, requests and service cleared
      p.Init1 = v;
      p.Imr = 0;
      p.Isr = 0;
      p.Irr = 0;
      p.ReadIsr = false;
      p.InitStep = 2;
    } else if (v & 0x08) {  // operation word 3: which register the command port reads
      if ((v & 0x03) == 0x02) p.ReadIsr = false;
      if ((v & 0x03) == 0x03) p.ReadIsr = true;
    } else {
      EndOfInterrupt(p, v);
    }
    return;
  }
  switch (p.InitStep) {
    case 2:
      p.VectorBase = uint8_t(v & 0xF8);
      p.InitStep = (p.Init1 & 0x02) ? ((p.Init1 & 0x01) ? 4 : 0) : 3;
      break;
    case 3:
      p.InitStep = (p.Init1 & 0x01) ? 4 : 0;
      break;
    case 4:
      p.InitStep = 0;
      break;
    default:
      p.Imr = v;
      break;
  }
}

void Write(void* self, uint16_t port, uint8_t v) {
  Pic8259& p = *static_cast<Pic8259*>(self);
  // Every interrupt handler ends with a non-specific end of interrupt: it takes the highest
  // input in service out of it, without the general decoding.
  if (!(port & 1) && v == 0x20)
    p.Isr &= uint8_t(p.Isr - 1);
  else
    Program(p, port, v);
  if (&p == &Pics[1]) SecondChanged();
  DriveLine();
}

const AtLoad reset(PhaseDevices, [] {
  // As the BIOS leaves them: timer, keyboard, cascade and diskette unmasked on the first;
  // on the second the real-time clock's neighbours as an AT has them.
  Pics[0] = Pic8259{0, 0, 0xB8, 0x08, 0, false, 0, 0};
  Pics[1] = Pic8259{0, 0, 0x9D, 0x70, 0, false, 0, 0};
  for (uint32_t& s : IrqSources) s = 0;
  InterruptsAcknowledged = 0;
  ClaimPorts(0x20, 0x21, IoDevice{Read, Write, &Pics[0]});
  ClaimPorts(0xA0, 0xA1, IoDevice{Read, Write, &Pics[1]});
  InterruptRequested = RequestedNow;
  AcknowledgeInterrupt = Acknowledge;
  SecondChanged();
  DriveLine();
});
}  // namespace

IrqWire WireIrq(int irq, int source) {
  if (unsigned(irq) > 15) return {};
  if (irq == 2) irq = 9;  // the AT wires the bus's IRQ 2 to the second controller's input 1
  return {uint8_t(irq), uint8_t(1 << (irq & 7)), uint32_t(1) << source};
}

void SetIrqLevel(int irq, int source, bool high) { DriveAnyIrqWire(WireIrq(irq, source), high); }

void ResolveInterruptLine() { DriveLine(); }

void DriveAnyIrqWire(const IrqWire& wire, bool high) {
  unsigned irq = wire.Input;
  if (irq < 8) return DriveIrqWire(wire, high);
  if (irq > 15) return;
  // On the second controller: its output, on the first's input 2, follows.
  uint32_t& sources = IrqSources[irq];
  uint32_t was = sources;
  uint8_t input = wire.Bit;
  if (high) {
    sources = was | wire.Source;
    if (was) return;
    Pics[1].Irr |= input;
    Pics[1].Lines |= input;
    SecondChanged();
    if (!InterruptLine) DriveLine();
    return;
  }
  sources = was & ~wire.Source;
  if (!was || sources) return;
  Pics[1].Irr &= uint8_t(~input);
  Pics[1].Lines &= uint8_t(~input);
  SecondChanged();
  if (InterruptLine) DriveLine();
}

}  // namespace pc
