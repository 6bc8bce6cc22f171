// The UART driver's flow control: hardware (receive on DTR/RTS, transmit gated by CTS/DSR) and
// software (XOFF/XON sent as the receive buffer fills and drains, and obeyed from the remote).
// The handler and ReceiveByte carry it out; these operations set it up and report it.
#include "door/serial/uart_driver.h"

namespace door {

namespace {

bool ThresholdsFit(PortHandle port, uint16_t stopAt, uint16_t resumeAt) {
  return stopAt >= 10 && stopAt <= port->InSize && resumeAt >= 10 && resumeAt <= stopAt;
}

void UartSetHardwareFlow(PortHandle port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                         uint16_t options) {
  PortError = 0;
  if (!enable) {
    port->RxFlowLines = 0;
    port->CtsDsrMask = 0;
    return;
  }
  if (options == 0) {
    UartRaisePortError(port, ErrArgument);
    return;
  }
  if ((options & (FlowRxDtr | FlowRxRts)) && !ThresholdsFit(port, stopAt, resumeAt)) {
    UartRaisePortError(port, ErrFlowThresholds);
    return;
  }
  uint8_t go = 0, mask = 0;
  if (options & FlowTxDsr) {
    mask = MsrDsr;
    go |= MsrDsr;
    if (options & FlowDsrLow) go &= uint8_t(~MsrDsr);
  }
  if (options & FlowTxCts) {
    mask |= MsrCts;
    go |= MsrCts;
    if (options & FlowCtsLow) go &= uint8_t(~MsrCts);
  }
  port->CtsDsrGo = go;
  port->CtsDsrMask = mask;
  uint8_t levels = 0, lines = 0;
  if (options & FlowRxDtr) {
    levels |= McrDtr;
    lines |= McrDtr;
    if (options & FlowDtrLow) levels &= uint8_t(~McrDtr);
  }
  if (options & FlowRxRts) {
    levels |= McrRts;
    lines |= McrRts;
    if (options & FlowRtsLow) levels &= uint8_t(~McrRts);
  }
  port->RxFlowLevels = levels;
  port->RxFlowLines = lines;
  port->HwStopAt = stopAt;
  port->HwResumeAt = resumeAt;
}

uint8_t UartHardwareFlowState(PortHandle port) {
  if (port->RxFlowLines == 0 && port->CtsDsrMask == 0) return 0;
  if (port->RxHeld && port->TxBlock == 1) return 4;
  if (port->TxBlock == 1) return 2;
  if (port->RxHeld) return 3;
  return 1;
}

void UartSetSoftwareFlow(PortHandle port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                         uint16_t options) {
  PortError = 0;
  if (!enable) {
    port->SoftFlowOpts = 0;
    return;
  }
  if ((options & SoftFlowSend) && !ThresholdsFit(port, stopAt, resumeAt)) {
    UartRaisePortError(port, ErrFlowThresholds);
    return;
  }
  port->SoftFlowOpts = uint8_t(options);
  port->XoffAt = stopAt;
  port->XonAt = resumeAt;
  port->TxHeldByXoff = false;
  port->XoffSent = false;
}

uint8_t UartSoftwareFlowState(PortHandle port) {
  if (port->SoftFlowOpts == 0) return 0;
  if (port->XoffSent && port->TxHeldByXoff) return 4;
  if (port->XoffSent) return 3;
  if (port->TxHeldByXoff) return 2;
  return 1;
}

void UartSetFlowChars(PortHandle port, uint8_t xon, uint8_t xoff, bool release) {
  if (release && port->TxHeldByXoff) {
    port->TxHeldByXoff = false;
    // Interrupts off as for any start of the transmitter: a transmit interrupt in the middle
    // would send the same queued byte twice.
    if (port->OutCount > 0) {
      uint16_t flags = pc::SaveFlags();
      pc::Cli();
      UartKickTransmitter(port);
      pc::RestoreFlags(flags);
    }
  }
  if (xon != xoff) {
    port->XonChar = xon;
    port->XoffChar = xoff;
  }
}

}  // namespace

void InstallUartFlowOperations() {
  Driver.SetHardwareFlow = UartSetHardwareFlow;
  Driver.HardwareFlowState = UartHardwareFlowState;
  Driver.SetSoftwareFlow = UartSetSoftwareFlow;
  Driver.SoftwareFlowState = UartSoftwareFlowState;
  Driver.SetFlowChars = UartSetFlowChars;
}

}  // namespace door
