// The PC's two cascaded 8259 interrupt controllers: the first at ports 20h/21h for IRQ 0-7,
// the second at A0h/A1h for IRQ 8-15, cascaded on IRQ 2. Edge-triggered requests, mask,
// in-service register, end of interrupt, and the initialisation and read-back commands.
//
// Devices drive their IRQ lines with SetIrqLevel; a rising edge latches a request. The
// controllers plug into the processor's delivery (pc::InterruptRequested and
// pc::AcknowledgeInterrupt).
#pragma once
#include <cstdint>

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
void DriveIrqWire(const IrqWire& wire, bool high);

// Delivered interrupts, counted for tests.
extern unsigned long InterruptsAcknowledged;

}  // namespace pc
