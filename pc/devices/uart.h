// The serial controllers of the COM ports: an 8250-family UART per port, at its base address
// and IRQ, of a chosen kind. All eight registers, the divisor latch, the receive and transmit
// FIFOs with the trigger level, the interrupt identification with its priority and FIFO bits,
// line and modem status with their change bits cleared on read, and OUT2 gating the IRQ line.
//
// The wire side of COM n is the host's line for it (pc::CurrentHost->Line(n)); without one
// there is no UART at that address and the registers read FFh, as an empty bus does. A device
// pump moves bytes: input is taken from the line only while the UART has room for it, and a
// byte given to the transmitter stays there (THRE clear) until the line takes it.
#pragma once
#include <cstdint>

#include "pc/cpu/pic.h"
#include "pc/devices/serial_line.h"

namespace pc {

enum class UartKind : uint8_t {
  Uart8250B,   // no scratch register, no FIFO
  Uart16450,   // the 8250A and 16450: scratch register, no FIFO
  Uart16550,   // FIFO, but its identification bits read 10
  Uart16550A,  // FIFO, identification bits 11
};

constexpr int ComPorts = 8;

// Machine configuration of a COM port (1..8): base 0 means no UART. Defaults are the PC's
// (3F8h IRQ 4, 2F8h IRQ 3, 3E8h IRQ 4, 2E8h IRQ 3, then 4220h, 4228h, 5220h, 5228h on IRQ 3),
// each a 16550A. Set after the machine is reset to its load state; COM 1-4 are also listed
// in the BIOS data area.
struct UartSetup {
  uint16_t Base;
  uint8_t Irq;
  UartKind Kind;
};
void ConfigureUart(int com, uint16_t base, uint8_t irq, UartKind kind);
UartSetup UartConfiguration(int com);

constexpr int UartFifoDepth = 16;
// The UART's clock (1.8432 MHz) over 16: the bits per second of divisor 1.
constexpr uint32_t UartDivisorBase = 115200;

// The chip as it stands, for hosts and tests to look at.
struct Uart {
  UartSetup Setup;
  int Com;                    // 1..8
  SerialLine* Line;           // the line it was last bound to
  SerialLine* Sender;         // where that line's Send goes (SerialLine::SendsTo)
  uint8_t Ier, Lcr, Mcr, Scr, Dll, Dlm;
  bool FifoOn;
  uint8_t IirFifo;            // IIR's FIFO bits while the FIFO is on
  uint8_t Trigger;            // 1, 4, 8 or 14 received bytes
  uint8_t Rx[UartFifoDepth], RxErrors[UartFifoDepth];
  uint8_t RxHead, RxCount;    // receive FIFO (depth 1 while the FIFO is off)
  uint8_t RxErrorBytes;       // received bytes in the FIFO that carry an error
  uint8_t LastRx;             // what RBR reads when nothing is waiting
  uint8_t Tx[UartFifoDepth];
  uint8_t TxCount;            // transmit holding register (FIFO): bytes the line has not taken
  uint8_t LineErrors;         // overrun, parity, framing, break: latched until LSR is read
  uint8_t Msr;                // inputs in bits 4-7, change bits 0-3 latched until MSR is read
  uint8_t Pending;            // the causes pending, enabled or not (bits of the model's own)
  uint8_t Enabled;            // the pending causes IER lets through (the same bits)
  uint8_t Iir;                // the enabled cause of highest priority (IIR bits 0-3), kept current
  bool Quiet;                 // the line had no more to give: the FIFO's character time-out
  bool IrqOut;                // the level driven onto the IRQ line
  bool Plain;                 // bound to its line, the divisor latch closed: each register's
                              // entry goes straight to its case
  IrqWire Wire;               // that line's input on the interrupt controllers
  uint32_t FormatBps;         // the format last told to the line
  uint8_t FormatLcr;
  unsigned long BytesLost;    // transmitted bytes overwritten in a full holding register
};

// COM n's chip (1..8).
const Uart& UartAt(int com);

}  // namespace pc
