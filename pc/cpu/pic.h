// The PC's two cascaded 8259 interrupt controllers: the first at ports 20h/21h for IRQ 0-7,
// the second at A0h/A1h for IRQ 8-15, cascaded on IRQ 2. Edge-triggered requests, mask,
// in-service register, end of interrupt, and the initialisation and read-back commands.
//
// Devices drive their IRQ lines with SetIrqLevel; a rising edge latches a request. The
// controllers plug into the processor's delivery (pc::InterruptRequested and
// pc::AcknowledgeInterrupt).
#pragma once
#include <cstdint>

#include "pc/cpu/cpu.h"

namespace pc {

struct Pic8259 {
  uint8_t Irr;         // requests latched and not yet acknowledged
  uint8_t Isr;         // in service: acknowledged, no end of interrupt yet
  uint8_t Imr;         // mask: a set bit blocks that request
  uint8_t VectorBase;  // vector of input 0 (08h and 70h on the PC)
  uint8_t Lines;       // the input levels (IR 2 of the first: the second's output)
  bool ReadIsr;        // the command port reads the ISR (else the IRR)
  uint8_t InitStep;    // initialisation words still expected: 0 none, 2..4 the next one
  uint8_t Init1;       // the first initialisation word
};

// The first (0) and second (1) controller.
extern Pic8259 Pics[2];

// A device drives its IRQ line; several devices may share one line (any high makes it high).
// source tells the devices apart (0..31).
void SetIrqLevel(int irq, int source, bool high);

// The same for a device that drives its line often (a UART, at every byte it sends): the
// controller's input and the device's bit among its sources, worked out once.
struct IrqWire {
  uint8_t Input = 0xFF;  // 0..15 (the bus's IRQ 2 is the second controller's input 1); FFh: none
  uint8_t Bit = 0;       // the input's bit on its controller
  uint32_t Source = 0;   // the device's bit among the input's sources
};
IrqWire WireIrq(int irq, int source);

// Which sources hold each IRQ line high, a bit each.
extern uint32_t IrqSources[16];
// Any wire, the second controller's and none included (DriveIrqWire's general case).
void DriveAnyIrqWire(const IrqWire& wire, bool high);
// The processor's line worked out again (a request withdrawn while it was up).
void ResolveInterruptLine();

// A UART drives its wire at nearly every byte it sends, on the first controller: inline there.
// A rising edge latches a request that is the one to take, when the line is down, if it is let
// through and nothing at or above it is in service (anything below it that was waiting was held
// by the same service); a request withdrawn before it was taken is gone.
inline void DriveIrqWire(const IrqWire& wire, bool high) {
  if (wire.Input >= 8) return DriveAnyIrqWire(wire, high);
  uint32_t& sources = IrqSources[wire.Input];
  uint32_t was = sources;
  Pic8259& p = Pics[0];
  uint8_t input = wire.Bit;
  if (high) {
    sources = was | wire.Source;
    if (was) return;  // another source holds the line: its level stays
    p.Irr |= input;
    p.Lines |= input;
    if (!InterruptLine) InterruptLine = !(p.Imr & input) && !(p.Isr & uint8_t((input << 1) - 1));
    return;
  }
  sources = was & ~wire.Source;
  if (!was || sources) return;  // low already, or another source holds it
  p.Irr &= uint8_t(~input);
  p.Lines &= uint8_t(~input);
  if (InterruptLine) ResolveInterruptLine();  // withdrawn while the line was down, it leaves it down
}

// Delivered interrupts, counted for tests.
extern unsigned long InterruptsAcknowledged;

}  // namespace pc
