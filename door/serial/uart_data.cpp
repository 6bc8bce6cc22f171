// The UART driver's data path on the main line: taking received bytes, queueing bytes to send,
// buffer counts and flushing. Only ReceiveByte moves InTail and only the handler moves InHead,
// so receiving needs no interrupts off; queueing and emptying do.
#include "door/serial/uart_driver.h"

#include "door/serial/uart_probe.h"

namespace door {

namespace {

void UartReceiveByte(PortHandle port, uint8_t& byte) {
  PortError = 0;
  if (port->InCount == 0) {
    byte = 0xFF;
    UartRaisePortError(port, ErrNoData);
    PortError = ErrNoDataPlain;
    return;
  }
  byte = *port->InTail;
  AdvanceRing(port->InTail, port->InStart, port->InEnd);
  --port->InCount;
  // A byte taken is work, not a wait: a program working through buffered input is not idle.
  pc::NoteActivity();
  // What happened on the line since the last report, the first of overrun, parity, framing;
  // else bytes dropped on a full buffer.
  uint16_t code = 0;
  if (port->LineStatus & LsrOverrun)
    code = ErrOverrun;
  else if (port->LineStatus & LsrParity)
    code = ErrParity;
  else if (port->LineStatus & LsrFraming)
    code = ErrFraming;
  if (code)
    port->LineStatus &= uint8_t(~LsrErrors);
  else if (port->OverflowCount > 0) {
    code = ErrBufferFull;
    port->OverflowCount = 0;
  }
  if (code) UartRaisePortError(port, code);
  if (port->RxFlowLines != 0 && port->RxHeld && port->InCount < port->HwResumeAt) {
    port->ModemControl ^= port->RxFlowLines;
    UartOut(port, UartMcr, port->ModemControl);
    port->RxHeld = false;
  }
  if (port->SoftFlowOpts != 0 && port->XoffSent && port->InCount < port->XonAt) {
    port->XoffSent = false;
    SendFlowChar(port, port->XonChar);
  }
}

void UartPeekByte(PortHandle port, uint8_t& byte, uint16_t position) {
  PortError = 0;
  if (position == 0 || port->InCount < position) {
    byte = 0xFF;
    UartRaisePortError(port, ErrNoData);
    PortError = ErrNoDataPlain;
    return;
  }
  // Counted as an offset into the ring: a pointer past its end is not to be formed.
  size_t at = size_t(port->InTail - port->InStart) + position - 1;
  if (at >= port->InSize) at -= port->InSize;
  byte = port->InStart[at];
}

bool UartReceiveReady(PortHandle port) { return port->InCount > 0; }

bool UartTransmitReady(PortHandle port) {
  if (port->BufferedTx) return port->OutCount < port->OutSize;
  return UartIn(port, UartLsr) & LsrThre;
}

void UartReadBufferCounts(PortHandle port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                          uint16_t& outUsed) {
  inFree = uint16_t(port->InSize - port->InCount);
  outFree = uint16_t(port->OutSize - port->OutCount);
  inUsed = port->InCount;
  outUsed = port->OutCount;
}

void UartFlushBuffers(PortHandle port, bool receive, bool transmit) {
  if (receive) {
    // Interrupts stay off until the holds have ended: the handler would otherwise see the
    // receive flow lines half put back and move them the wrong way.
    uint16_t flags = pc::SaveFlags();
    pc::Cli();
    port->InTail = port->InHead;
    port->InCount = 0;
    if (port->RxHeld) {
      port->RxHeld = false;
      if (port->RxFlowLines & McrDtr)
        UartSetModemLines(port, port->RxFlowLevels & McrDtr, port->ModemControl & McrRts);
      if (port->RxFlowLines & McrRts)
        UartSetModemLines(port, port->ModemControl & McrDtr, port->RxFlowLevels & McrRts);
    }
    if (port->SoftFlowOpts != 0 && port->XoffSent) {
      port->XoffSent = false;
      // An XOFF still waiting for the transmitter is taken back instead.
      if (port->FlowCharWaiting)
        port->FlowCharWaiting = false;
      else
        UartTransmitByte(port, port->XonChar);
    }
    pc::RestoreFlags(flags);
  }
  if (transmit) {
    uint16_t flags = pc::SaveFlags();
    pc::Cli();
    port->OutTail = port->OutHead;
    port->OutCount = 0;
    pc::RestoreFlags(flags);
  }
}

}  // namespace

// An empty queue has nothing to start: sending from it would take a byte that is not there.
void UartKickTransmitter(PortHandle port) {
  if (port->TxIdle && port->OutCount != 0) SendNextQueued(port);
}

void UartTransmitByte(PortHandle port, uint8_t byte) {
  PortError = 0;
  if (port->BufferedTx) {
    if (port->OutCount >= port->OutSize) {
      UartRaisePortError(port, ErrBufferFull);
      return;
    }
    uint16_t flags = pc::SaveFlags();
    pc::Cli();
    *port->OutHead = byte;
    ++port->OutCount;
    AdvanceRing(port->OutHead, port->OutStart, port->OutEnd);
    UartKickTransmitter(port);
    pc::RestoreFlags(flags);
    return;
  }
  // The test of THRE and the write are one step: a flow character the handler wrote in between
  // would be overwritten.
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  bool empty = UartIn(port, UartLsr) & LsrThre;
  if (empty) UartOut(port, UartData, byte);
  pc::RestoreFlags(flags);
  if (!empty) UartRaisePortError(port, ErrBufferFull);
}

void InstallUartDataOperations() {
  Driver.ReceiveByte = UartReceiveByte;
  Driver.PeekByte = UartPeekByte;
  Driver.TransmitByte = UartTransmitByte;
  Driver.KickTransmitter = UartKickTransmitter;
  Driver.ReceiveReady = UartReceiveReady;
  Driver.TransmitReady = UartTransmitReady;
  Driver.ReadBufferCounts = UartReadBufferCounts;
  Driver.FlushBuffers = UartFlushBuffers;
}

}  // namespace door
