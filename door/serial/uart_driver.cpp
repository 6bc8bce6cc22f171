// The UART driver: opening and closing a port, its line parameters, modem lines and saved
// registers; and the install that puts all 29 operations into the table.
#include "door/serial/uart_driver.h"

#include <new>

#include "door/serial/uart_probe.h"
#include "pc/runtime/runtime.h"

namespace door {

namespace {

constexpr uint16_t MinBufferSize = 10, MaxBufferSize = 65521;
// LCR's parity bits for none, odd, even, mark and space.
constexpr uint8_t ParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

void Release(PortRecord* record, uint8_t* in, uint16_t inSize, uint8_t* out, uint16_t outSize) {
  pc::FreeMem(out, outSize);
  pc::FreeMem(in, inSize);
  pc::FreeMem(record, sizeof(PortRecord));
}

void ReleasePort(PortRecord* port) {
  IrqEntryInUse[port->IrqEntryNo] = false;
  PortTable[port->TableSlot] = nullptr;
  Release(port, port->InStart, port->InSize, port->OutStart, port->OutSize);
}

// Reads of registers whose values the handler also keeps in the record are taken and stored
// with interrupts off: a handler run between the read and the store would have its newer value
// overwritten by the older one (a carrier drop, a line error, a flow line it moved).
void UartReadModemLines(PortHandle port, bool& dtr, bool& rts) {
  PortError = 0;
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  uint8_t mcr = UartIn(port, UartMcr);
  port->ModemControl = mcr;
  pc::RestoreFlags(flags);
  dtr = mcr & McrDtr;
  rts = mcr & McrRts;
}

void UartReadLineParams(PortHandle port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                        uint8_t& stopBits, bool fromDevice) {
  PortError = 0;
  if (fromDevice) {
    uint16_t flags = pc::SaveFlags();
    pc::Cli();
    for (int i = 0; i < 30000; ++i)
      if (UartIn(port, UartLsr) & LsrTemt) break;
    uint8_t lcr = UartIn(port, UartLcr);
    UartOut(port, UartLcr, LcrDivisorLatch);
    uint8_t low = UartIn(port, UartDivisorLow);
    uint8_t high = UartIn(port, UartDivisorHigh);
    UartOut(port, UartLcr, lcr);
    pc::RestoreFlags(flags);
    uint16_t divisor = uint16_t(high << 8 | low);
    static constexpr uint8_t ParityOf[8] = {ParityNone, ParityOdd,  ParityNone, ParityEven,
                                            ParityNone, ParityMark, ParityNone, ParitySpace};
    port->Speed = divisor ? UartDivisorBase / divisor : UartDivisorBase;
    port->DataBits = uint8_t((lcr & LcrDataBits) + 5);
    port->StopBits = (lcr & LcrTwoStopBits) ? 2 : 1;
    port->Parity = ParityOf[(lcr & LcrParityBits) >> 3];
  }
  speed = port->Speed;
  parity = port->Parity;
  dataBits = port->DataBits;
  stopBits = port->StopBits;
}

void UartClosePort(PortHandle& port);

// What a port needs before it is set up: its buffers and record, a UART at the index's
// address, and a free slot with its interrupt entry. 0 or the error; whatever was obtained is
// left in the arguments.
uint16_t ClaimPort(uint8_t index, uint16_t inSize, uint16_t outSize, PortRecord*& p, uint8_t*& in, uint8_t*& out,
                   int& slot) {
  if (inSize < MinBufferSize || inSize > MaxBufferSize || outSize < MinBufferSize || outSize > MaxBufferSize)
    return ErrBufferSize;
  void* memory = pc::GetMem(sizeof(PortRecord));
  in = memory ? static_cast<uint8_t*>(pc::GetMem(inSize)) : nullptr;
  out = in ? static_cast<uint8_t*>(pc::GetMem(outSize)) : nullptr;
  if (!out) {
    p = static_cast<PortRecord*>(memory);
    return ErrNoMemory;
  }
  p = new (memory) PortRecord{};
  // Port indexes beyond the tables have no UART.
  if (index >= ComTableSize) return ErrNoUart;
  ApplyCom34Selection(index);
  p->BaseAddress = ComBaseTable[index];
  p->Vector = ComVectorTable[index];
  p->ComIndex = index;
  if (!UartPlausible(p->BaseAddress) || !UartIerWritable(p->BaseAddress)) return ErrNoUart;
  SnapshotUart(p->BaseAddress, p->Snapshot);
  for (int k = 1; k <= UartSlots && !slot; ++k)
    if (!PortTable[k] && !IrqEntryInUse[k]) slot = k;
  return slot ? 0 : ErrNoSlot;
}

void UartOpenPlain(PortHandle& port, uint8_t index, uint16_t inSize, uint16_t outSize) {
  PortError = 0;
  port = nullptr;
  PortRecord* p = nullptr;
  uint8_t *in = nullptr, *out = nullptr;
  int slot = 0;
  if (uint16_t error = ClaimPort(index, inSize, outSize, p, in, out, slot)) {
    PortError = error;
    Release(p, in, inSize, out, outSize);
    return;
  }
  IrqEntryInUse[slot] = true;
  p->IrqEntryNo = uint8_t(slot);
  p->TableSlot = uint8_t(slot);
  PortTable[slot] = p;
  p->InSize = inSize;
  p->OutSize = outSize;
  p->InStart = p->InHead = p->InTail = in;
  p->InEnd = in + inSize;
  p->OutStart = p->OutHead = p->OutTail = out;
  p->OutEnd = out + outSize;
  p->XonChar = 0x11;
  p->XoffChar = 0x13;
  p->OwnRxBuffer = true;
  p->BufferedTx = true;
  p->TxIdle = true;
  p->ThreIrqOn = false;
  p->Options = DefaultPortOptions;
  p->CloseProc = UartClosePort;
  p->ErrorHook = nullptr;
  p->ErrorHookData = 0;
  p->AbortCheck = NeverAbort;
  p->PlainCodes = false;
  p->Is8250B = DetectUartType(p->BaseAddress, false) == Uart8250B;
  UartReadLineParams(p, p->Speed, p->Parity, p->DataBits, p->StopBits, true);
  p->LineControl = 0;
  bool dtr, rts;
  UartReadModemLines(p, dtr, rts);
  p->Irq = ComIrqTable[index];
  UartDisableIrq(p, false);
  UartEnableIrq(p, true);
  port = p;
}

void UartClosePort(PortHandle& port) {
  PortError = 0;
  if (!port) return;
  PortRecord* p = port;
  UartDisableIrq(p, false);
  if (p->Options & OptRestoreOnClose) {
    ApplyUartSnapshot(p->BaseAddress, p->Snapshot);
  } else {
    pc::SetIntVec(p->Vector, p->Snapshot.Vector);
    p->ModemControl &= uint8_t(~McrOut2);
    UartOut(p, UartMcr, p->ModemControl);
  }
  if (p->Options & OptDropDtrOnClose) UartOut(p, UartMcr, 0);
  UartIn(p, UartLsr);
  UartIn(p, UartMsr);
  UartIn(p, UartData);
  UartIn(p, UartIir);
  port = nullptr;  // may be the table slot itself
  ReleasePort(p);
}

void UartOpenWithLine(PortHandle& port, uint8_t index, int32_t speed, uint8_t parity, uint8_t dataBits,
                      uint8_t stopBits, uint16_t inSize, uint16_t outSize, uint16_t options) {
  UartOpenPlain(port, index, inSize, outSize);
  if (PortError != 0) return;
  UartSetLineParams(port, speed, parity, dataBits, stopBits);
  if (PortError != 0) {
    PortRecord* p = port;
    UartDisableIrq(p, true);
    port = nullptr;
    ReleasePort(p);
    return;
  }
  port->Options = uint16_t((options & ~OptPrivate) | (port->Options & OptPrivate));
  bool d = options & OptRaiseDtrRts;
  if (d) port->ModemControl |= McrDtr | McrRts;
  UartSetModemLines(port, d, d);
}

// The waits are bounded: a transmitter that stays busy (a line that takes nothing) sends no
// break and reports the transmitter not ready; a break once begun is always ended.
void UartSendBreak(PortHandle port) {
  PortError = 0;
  uint8_t lcr = UartIn(port, UartLcr);
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  bool ready = LineStatusWithin(port, LsrThre);
  if (ready) {
    UartOut(port, UartData, 0);
    ready = LineStatusWithin(port, LsrThre);
  }
  if (ready) {
    UartOut(port, UartLcr, uint8_t(lcr | LcrBreak));
    LineStatusWithin(port, LsrTemt);
    UartOut(port, UartLcr, lcr);
  }
  pc::RestoreFlags(flags);
  if (!ready) UartRaisePortError(port, ErrBufferFull);
}

void UartReadModemStatusDiscarding(PortHandle port) {
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  port->LineStatus = UartIn(port, UartLsr);
  port->ModemStatus = UartIn(port, UartMsr);
  UartIn(port, UartData);
  UartIn(port, UartIir);
  pc::RestoreFlags(flags);
}

void UartSaveUartState(PortHandle port, UartSnapshot& snapshot) { SnapshotUart(port->BaseAddress, snapshot); }

void UartRestoreUartState(PortHandle port, const UartSnapshot& snapshot) {
  ApplyUartSnapshot(port->BaseAddress, snapshot);
  UartReadModemStatusDiscarding(port);
}

uint8_t UartReadLineStatus(PortHandle port) {
  uint16_t flags = pc::SaveFlags();
  pc::Cli();
  uint8_t lsr = port->LineStatus = UartIn(port, UartLsr);
  pc::RestoreFlags(flags);
  return lsr;
}

uint8_t UartReadModemStatus(PortHandle port) { return port->ModemStatus; }

}  // namespace

void UartSetLineParams(PortHandle port, int32_t speed, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  PortError = 0;
  if (speed != 0) {
    if (speed < 10 || speed > UartDivisorBase) {
      UartRaisePortError(port, ErrSpeedRange);
      return;
    }
    uint16_t divisor = uint16_t(UartDivisorBase / speed);
    uint16_t flags = pc::SaveFlags();
    pc::Cli();
    UartOut(port, UartLcr, LcrDivisorLatch);
    UartOut(port, UartDivisorLow, uint8_t(divisor));
    UartOut(port, UartDivisorHigh, uint8_t(divisor >> 8));
    UartOut(port, UartLcr, port->LineControl);
    pc::RestoreFlags(flags);
    port->Speed = speed;
  }
  // Values outside 0..4, 5..8 and 1..2 are nobody's: they read as no parity, 8 bits, 1 stop bit.
  uint8_t lcr = parity <= 4 ? ParityBits[parity] : 0;
  lcr |= dataBits >= 5 && dataBits <= 8 ? uint8_t(dataBits - 5) : LcrDataBits;
  if (stopBits == 2) lcr |= LcrTwoStopBits;
  port->LineControl = lcr;
  UartOut(port, UartLcr, lcr);
  port->Parity = parity;
  port->DataBits = dataBits;
  port->StopBits = stopBits;
  if (speed != 0) UartReadModemStatusDiscarding(port);
}

void UartSetModemLines(PortHandle port, bool dtr, bool rts) {
  PortError = 0;
  port->ModemControl = uint8_t(McrOut2 | (dtr ? McrDtr : 0) | (rts ? McrRts : 0));
  UartOut(port, UartMcr, port->ModemControl);
}

void InstallUartDriver() {
  Driver.OpenWithLine = UartOpenWithLine;
  Driver.OpenPlain = UartOpenPlain;
  Driver.ClosePort = UartClosePort;
  Driver.SetLineParams = UartSetLineParams;
  Driver.ReadLineParams = UartReadLineParams;
  Driver.SetModemLines = UartSetModemLines;
  Driver.ReadModemLines = UartReadModemLines;
  Driver.SendBreak = UartSendBreak;
  Driver.EnableIrq = UartEnableIrq;
  Driver.DisableIrq = UartDisableIrq;
  Driver.SaveUartState = UartSaveUartState;
  Driver.RestoreUartState = UartRestoreUartState;
  Driver.RaisePortError = UartRaisePortError;
  Driver.ReadLineStatus = UartReadLineStatus;
  Driver.ReadModemStatus = UartReadModemStatus;
  Driver.SetComResources = UartSetComResources;
  InstallUartDataOperations();
  InstallUartFlowOperations();
}

}  // namespace door
