// The UART driver's interrupt side: enabling and disabling a port's interrupt, the eight
// entries, the common handler and the transmit step it shares with the main line.
#include "door/serial/uart_driver.h"

#include <utility>

#include "door/serial/uart_probe.h"
#include "pc/cpu/io.h"
#include "pc/machine/load.h"

namespace door {

pc::FarPtr IrqEntries[UartSlots + 1];
bool IrqEntryInUse[UartSlots + 1];

namespace {

// The interrupt controllers: the first's command and mask ports, the second's, the end of
// interrupt, and the first's input 2 where the second is cascaded.
constexpr uint16_t PicCommand = 0x20, PicMask = 0x21, SecondPicCommand = 0xA0, SecondPicMask = 0xA1;
constexpr uint8_t EndOfInterrupt = 0x20, CascadeInput = 0x04;

const pc::AtLoad reset(pc::PhaseProgram, [] {
  for (int k = 0; k <= UartSlots; ++k) {
    IrqEntries[k] = 0;
    IrqEntryInUse[k] = false;
  }
});

// The mask bit of the port's IRQ at 21h or A1h; false for an IRQ above 15, which has none.
bool MaskBit(PortHandle port, uint16_t& maskPort, uint8_t& bit) {
  if (port->Irq > 15) return false;
  maskPort = port->Irq < 8 ? PicMask : SecondPicMask;
  bit = uint8_t(1 << (port->Irq & 7));
  return true;
}

void DiscardStatus(PortHandle port) {
  UartIn(port, UartLsr);
  UartIn(port, UartMsr);
  UartIn(port, UartData);
  UartIn(port, UartIir);
}

// A queue stopped by flow control goes on. While a byte is still in the holding register its
// transmit interrupt carries the queue on, and looks at the flow control afresh: a stop seen
// meanwhile is forgotten for it. Waiting for that register here could hold the handler for as
// long as the line takes nothing.
void ResumeQueue(PortHandle port) {
  if (port->OutCount == 0) return;
  if (port->TxIdle)
    SendNextQueued(port);
  else
    port->TxBlock = 0;
}

void ReceiveData(PortHandle port, uint8_t iir) {
  for (;;) {
    uint8_t b = UartIn(port, UartData);
    port->LastByte = b;
    bool flowChar = false;
    if (port->SoftFlowOpts & SoftFlowObey) {
      if (b == port->XoffChar) {
        port->TxHeldByXoff = true;
        flowChar = true;
      } else if (b == port->XonChar) {
        port->TxHeldByXoff = false;
        ResumeQueue(port);
        flowChar = true;
      }
    }
    if (!flowChar) {
      if ((port->SoftFlowOpts & SoftFlowSend) && port->InCount >= port->XoffAt && !port->XoffSent) {
        port->XoffSent = true;
        SendFlowChar(port, port->XoffChar);
      }
      if ((port->RxFlowLines & (McrDtr | McrRts)) && port->InCount >= port->HwStopAt && !port->RxHeld) {
        port->ModemControl ^= port->RxFlowLines;
        port->RxHeld = true;
        UartOut(port, UartMcr, port->ModemControl);
      }
      if (port->InCount >= port->InSize) {
        ++port->OverflowCount;
        return;
      }
      *port->InHead = b;
      ++port->InCount;
      AdvanceRing(port->InHead, port->InStart, port->InEnd);
    }
    // With the FIFO on, everything that has arrived is taken in this pass.
    if ((iir & IirFifoBits) != IirFifoBits) return;
    uint8_t lsr = UartIn(port, UartLsr);
    port->LineStatus |= lsr;
    if (!(lsr & LsrDataReady)) return;
  }
}

void TransmitterEmpty(PortHandle port) {
  port->TxIdle = true;
  port->LineStatus |= UartIn(port, UartLsr);
  // A flow character that found the transmitter busy goes first; the queue follows at the next
  // transmit interrupt.
  if (port->FlowCharWaiting) {
    if (WriteThrWhenEmpty(port, port->WaitingFlowChar)) port->FlowCharWaiting = false;
    port->TxIdle = false;
    return;
  }
  if (port->OutCount != 0 && port->TxBlock == 0) {
    SendNextQueued(port);
  } else {
    UartOut(port, UartIer, IerIdle);
    port->ThreIrqOn = false;
  }
}

// The change bits of CTS, DSR and the carrier stay until a reader takes them; the levels are
// current.
void ModemChanged(PortHandle port) {
  constexpr uint8_t kept = MsrCtsChanged | MsrDsrChanged | MsrDcdChanged;
  port->ModemStatus = uint8_t(UartIn(port, UartMsr) | (port->ModemStatus & kept));
  ResumeQueue(port);
}

void UartInterrupt(PortHandle port) {
  uint8_t iir = UartIn(port, UartIir);
  while (!(iir & IirNonePending)) {
    switch (iir & IirCauseBits) {
      case IirLineStatus: port->LineStatus |= UartIn(port, UartLsr); break;
      case IirReceived: ReceiveData(port, iir); break;
      case IirTransmitEmpty: TransmitterEmpty(port); break;
      default: ModemChanged(port); break;
    }
    iir = UartIn(port, UartIir);
  }
  if (port->Options & OptPrivate) pc::PortOut(SecondPicCommand, EndOfInterrupt);
  pc::PortOut(PicCommand, EndOfInterrupt);
  // Dropping and raising the enables gives the controller a fresh edge for anything that came
  // in after the last look at IIR. The 8250B is left alone.
  if (!port->Is8250B) {
    uint8_t ier = UartIn(port, UartIer);
    UartOut(port, UartIer, 0);
    UartOut(port, UartIer, ier);
  }
}

template <int K>
void IrqEntry(pc::Registers&) {
  if (PortHandle port = PortTable[K]) {
    UartInterrupt(port);
  } else {  // nothing open here any more: only end the interrupt
    pc::PortOut(SecondPicCommand, EndOfInterrupt);
    pc::PortOut(PicCommand, EndOfInterrupt);
  }
}

template <int... K>
void RecordEntries(std::integer_sequence<int, K...>) {
  ((IrqEntries[K + 1] = pc::RegisterHandler(IrqEntry<K + 1>)), ...);
}

}  // namespace

void RecordIrqEntries() {
  RecordEntries(std::make_integer_sequence<int, UartSlots>{});
  for (int k = 1; k <= UartSlots; ++k) IrqEntryInUse[k] = false;
}

void UartEnableIrq(PortHandle port, bool setVector) {
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  port->IerValue = IerIdle;
  UartOut(port, UartIer, 0);
  UartOut(port, UartIer, IerIdle);
  port->LineStatus = UartIn(port, UartLsr);
  port->ModemStatus = UartIn(port, UartMsr);
  UartIn(port, UartData);
  UartIn(port, UartIir);
  port->Irq = ComIrqTable[port->ComIndex];
  if (port->Irq < 8)
    port->Options &= uint16_t(~OptPrivate);
  else
    port->Options |= OptPrivate;
  if (setVector) pc::SetIntVec(port->Vector, IrqEntries[port->IrqEntryNo]);
  uint16_t maskPort;
  uint8_t bit;
  if (MaskBit(port, maskPort, bit)) {
    pc::PortOut(maskPort, uint8_t(pc::PortIn(maskPort) & ~bit));
    if (port->Irq >= 8) pc::PortOut(PicMask, uint8_t(pc::PortIn(PicMask) & ~CascadeInput));
  }
  port->ModemControl = uint8_t(UartIn(port, UartMcr) | McrOut2);
  UartOut(port, UartMcr, port->ModemControl);
  port->TxIdle = true;
  port->ThreIrqOn = false;
  pc::RestoreFlags(flags);
}

void UartDisableIrq(PortHandle port, bool restoreVector) {
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  port->ModemControl &= uint8_t(~McrOut2);
  UartOut(port, UartMcr, port->ModemControl);
  UartOut(port, UartIer, 0);
  DiscardStatus(port);
  uint16_t maskPort;
  uint8_t bit;
  if (MaskBit(port, maskPort, bit)) pc::PortOut(maskPort, uint8_t(pc::PortIn(maskPort) | bit));
  if (restoreVector) pc::SetIntVec(port->Vector, port->Snapshot.Vector);
  pc::RestoreFlags(flags);
}

// With interrupts off: a transmit interrupt between the test of THRE and the write would fill
// the holding register, and this byte would overwrite the queued one. XOFF and XON alternate,
// so one that comes due while the other still waits cancels it: the far end was never told to
// stop, or was told and still is.
void SendFlowChar(PortHandle port, uint8_t byte) {
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  if (port->FlowCharWaiting) {
    port->FlowCharWaiting = false;
  } else if (!WriteThrWhenEmpty(port, byte)) {
    port->FlowCharWaiting = true;
    port->WaitingFlowChar = byte;
    UartOut(port, UartIer, IerSending);
    port->ThreIrqOn = true;
    port->TxIdle = false;
  }
  pc::RestoreFlags(flags);
}

}  // namespace door
