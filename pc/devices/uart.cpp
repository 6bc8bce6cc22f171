#include "pc/devices/uart.h"

#include <array>
#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/cpu/pic.h"
#include "pc/devices/uart_registers.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

namespace {

constexpr UartSetup DefaultSetup[ComPorts] = {
    {0x3F8, 4, UartKind::Uart16550A},  {0x2F8, 3, UartKind::Uart16550A},
    {0x3E8, 4, UartKind::Uart16550A},  {0x2E8, 3, UartKind::Uart16550A},
    {0x4220, 3, UartKind::Uart16550A}, {0x4228, 3, UartKind::Uart16550A},
    {0x5220, 3, UartKind::Uart16550A}, {0x5228, 3, UartKind::Uart16550A},
};

Uart Uarts[ComPorts];

bool HasFifo(const Uart& u) {
  return u.Setup.Kind == UartKind::Uart16550 || u.Setup.Kind == UartKind::Uart16550A;
}
int Depth(const Uart& u) { return u.FifoOn ? UartFifoDepth : 1; }

// The causes the chip has pending, enabled or not, as bits, each kept current with the state it
// comes from; the interrupt enable register selects among them. Received data below the FIFO's
// trigger level with the line quiet is the character time-out, a cause of its own.
constexpr uint8_t PendingReceived = 0x01, PendingTransmitEmpty = 0x02, PendingLineStatus = 0x04,
                  PendingModemStatus = 0x08, PendingTimeout = 0x10;
constexpr uint8_t Enables(uint8_t ier) { return uint8_t(ier | (ier & IerReceived) << 4); }

// IIR's cause for the enabled pending causes, by priority: line status, received data (or its
// time-out), transmitter empty, modem status.
constexpr uint8_t CauseOf(uint8_t pending) {
  return pending & PendingLineStatus      ? IirLineStatus
         : pending & PendingReceived      ? IirReceived
         : pending & PendingTimeout       ? IirCharacterTimeout
         : pending & PendingTransmitEmpty ? IirTransmitEmpty
         : pending & PendingModemStatus   ? IirModemStatus
                                          : IirNonePending;
}
constexpr auto CauseTable = [] {
  std::array<uint8_t, 32> t{};
  for (int i = 0; i < 32; ++i) t[i] = CauseOf(uint8_t(i));
  return t;
}();

void SetPending(Uart& u, uint8_t bit, bool on) { u.Pending = uint8_t(on ? u.Pending | bit : u.Pending & ~bit); }
void SetTransmitEmpty(Uart& u, bool on) { SetPending(u, PendingTransmitEmpty, on); }
void ReceiveChanged(Uart& u) {
  bool full = u.RxCount && (!u.FifoOn || u.RxCount >= u.Trigger);
  SetPending(u, PendingReceived, full);
  SetPending(u, PendingTimeout, !full && u.RxCount && u.Quiet);
}
void LineErrorsChanged(Uart& u) { SetPending(u, PendingLineStatus, u.LineErrors & (LsrErrors | LsrBreak)); }
void ModemChangesChanged(Uart& u) { SetPending(u, PendingModemStatus, u.Msr & MsrChangeBits); }

void DriveIrq(Uart& u, bool out) {
  u.IrqOut = out;
  DriveIrqWire(u.Wire, out);
}

// After anything that may change a cause or its enable, on a UART bound to its line: IIR's
// cause kept current, and the interrupt output, which the PC wires to the bus through OUT2,
// driven only when its level changes.
inline void Update(Uart& u) {
  u.Iir = CauseTable[u.Pending & u.Enabled];
  bool out = (u.Mcr & McrOut2) && u.Iir != IirNonePending;
  if (out != u.IrqOut) DriveIrq(u, out);
}

// IIR's FIFO bits, kept with the FIFO's state.
void SetFifo(Uart& u, bool on) {
  u.FifoOn = on;
  u.IirFifo = !on ? 0 : u.Setup.Kind == UartKind::Uart16550A ? IirFifo16550A : IirFifo16550;
}

void SampleModem(Uart& u) {
  uint8_t now = u.Line->ModemInputs() & MsrLevels;
  uint8_t old = u.Msr & MsrLevels;
  uint8_t changed = now ^ old;
  uint8_t delta = 0;
  if (changed & LineCts) delta |= MsrCtsChanged;
  if (changed & LineDsr) delta |= MsrDsrChanged;
  if ((old & LineRi) && !(now & LineRi)) delta |= MsrRingEnded;
  if (changed & LineDcd) delta |= MsrDcdChanged;
  u.Msr = uint8_t(now | (u.Msr & MsrChangeBits) | delta);
  ModemChangesChanged(u);
}

[[gnu::noinline]] void TellFormat(Uart& u) {
  uint16_t divisor = uint16_t(u.Dlm << 8 | u.Dll);
  uint32_t bps = divisor ? UartDivisorBase / divisor : UartDivisorBase;
  uint8_t lcr = u.Lcr & LcrFormatBits;
  if (bps == u.FormatBps && lcr == u.FormatLcr) return;
  u.FormatBps = bps;
  u.FormatLcr = lcr;
  u.Line->SetFormat(bps, lcr);
}

// The state a UART has when the machine meets its line: the line's speed and format, DTR,
// RTS and OUT2 raised as a BBS leaves a port with a caller on it, no interrupts enabled.
void PowerOn(Uart& u, SerialLine* line) {
  UartSetup setup = u.Setup;
  int com = u.Com;
  u = Uart{};
  u.Setup = setup;
  u.Com = com;
  u.Wire = WireIrq(setup.Irq, com - 1);
  u.Line = line;
  u.Trigger = 1;
  u.Iir = IirNonePending;
  if (!line) return;
  u.Sender = line->SendsTo();
  uint32_t bps = 38400;
  uint8_t lcr = Lcr8N1;
  line->InitialFormat(bps, lcr);
  uint32_t divisor = bps ? UartDivisorBase / bps : 1;
  if (divisor == 0) divisor = 1;
  u.Dll = uint8_t(divisor);
  u.Dlm = uint8_t(divisor >> 8);
  u.Lcr = lcr & ~LcrDivisorLatch;
  u.Plain = true;
  u.FormatBps = UartDivisorBase / divisor;
  u.FormatLcr = u.Lcr & LcrFormatBits;
  u.Mcr = McrDtr | McrRts | McrOut2;
  u.Msr = line->ModemInputs() & MsrLevels;
  line->SetModemControl(true, true);
}

// Binds the UART to the host's line when that changed. False: no UART at this address.
[[gnu::noinline]] bool Rebind(Uart& u) {
  SerialLine* line = CurrentHost ? CurrentHost->Line(u.Com) : nullptr;
  if (line != u.Line) {
    if (u.IrqOut) SetIrqLevel(u.Setup.Irq, u.Com - 1, false);
    PowerOn(u, line);
  }
  return u.Line != nullptr;
}

// At a register access: a UART already bound keeps its line until the next pump looks again
// (the host is asked at every pump; asking at every access cost more than the access).
inline bool Present(Uart& u) { return u.Line || Rebind(u); }

// A received byte into the FIFO; ReceiveChanged and LineErrorsChanged follow the arrivals.
void Arrive(Uart& u, uint8_t byte, uint8_t errors) {
  if (errors & LineOverrun) u.LineErrors |= LsrOverrun;
  errors &= LineParityError | LineFramingError | LineBreak;
  if (u.RxCount >= Depth(u)) {
    u.LineErrors |= LsrOverrun;
    return;
  }
  int at = (u.RxHead + u.RxCount) % UartFifoDepth;
  u.Rx[at] = byte;
  u.RxErrors[at] = errors;
  if (errors) ++u.RxErrorBytes;
  if (u.RxCount == 0) u.LineErrors |= errors;  // the byte at the top shows its errors in LSR
  ++u.RxCount;
}

uint8_t TakeReceived(Uart& u) {
  if (u.RxCount == 0) return u.LastRx;
  uint8_t byte = u.Rx[u.RxHead];
  if (u.RxErrors[u.RxHead]) --u.RxErrorBytes;
  u.RxHead = uint8_t((u.RxHead + 1) % UartFifoDepth);
  --u.RxCount;
  u.LastRx = byte;
  if (u.RxCount) u.LineErrors |= u.RxErrors[u.RxHead];
  ReceiveChanged(u);
  LineErrorsChanged(u);
  return byte;
}

void ClearReceive(Uart& u) {
  u.RxCount = 0;
  u.RxHead = 0;
  u.RxErrorBytes = 0;
  ReceiveChanged(u);
}

void ClearTransmit(Uart& u) {
  if (u.TxCount) SetTransmitEmpty(u, true);
  u.TxCount = 0;
}

// Offers what the transmitter holds to the line; the holding register empties only as far as
// the line takes it.
bool TrySend(Uart& u) {
  if (!u.TxCount || !u.Line) return false;
  size_t n = u.Sender->Send(u.Tx, u.TxCount);
  if (n == 0) return false;
  if (n > u.TxCount) n = u.TxCount;
  if (n < u.TxCount) std::memmove(u.Tx, u.Tx + n, u.TxCount - n);
  u.TxCount = uint8_t(u.TxCount - n);
  if (u.TxCount == 0) SetTransmitEmpty(u, true);
  NoteActivity();
  return true;
}

void WriteTransmit(Uart& u, uint8_t byte) {
  // Mostly the holding register is empty and the line takes the byte at once: then it is empty
  // again, and says so (THRE), as after any byte the line has taken.
  if (u.TxCount == 0) {
    u.Tx[0] = byte;
    u.TxCount = 1;
    if (u.Sender->Send(u.Tx, 1) == 1) {
      u.TxCount = 0;
      SetTransmitEmpty(u, true);
      NoteActivity();
    } else {
      SetTransmitEmpty(u, false);
    }
    return;
  }
  if (u.TxCount >= Depth(u)) {
    u.Tx[u.TxCount - 1] = byte;  // a full holding register is overwritten
    ++u.BytesLost;
  } else {
    u.Tx[u.TxCount++] = byte;
  }
  SetTransmitEmpty(u, false);
  TrySend(u);
}

uint8_t LineStatus(const Uart& u) {
  uint8_t v = u.LineErrors & (LsrErrors | LsrBreak);
  if (u.RxCount) v |= LsrDataReady;
  if (u.TxCount == 0) v |= LsrThre | LsrTemt;
  if (u.FifoOn && u.RxErrorBytes) v |= LsrFifoError;
  return v;
}

[[gnu::noinline]] void WriteFifoControl(Uart& u, uint8_t v) {
  bool on = v & FcrEnable;
  if (on != u.FifoOn) {  // switching the FIFO on or off empties both
    ClearReceive(u);
    ClearTransmit(u);
  }
  SetFifo(u, on);
  if (on) {
    if (v & FcrClearReceive) ClearReceive(u);
    if (v & FcrClearTransmit) ClearTransmit(u);
    static constexpr uint8_t Triggers[4] = {1, 4, 8, 14};
    u.Trigger = Triggers[v >> FcrTriggerShift];
  }
  ReceiveChanged(u);
}

// The reads' uncommon halves, apart so that the common ones make no call and save nothing.
// IIR read while it shows the transmitter empty: reading the cause clears it.
[[gnu::noinline]] uint8_t TakeTransmitEmpty(Uart& u, uint8_t v) {
  SetTransmitEmpty(u, false);
  Update(u);
  return v;
}
// LSR read with bytes held or errors latched: the line is offered the bytes, the errors go.
[[gnu::noinline]] uint8_t ReadLineStatusAfterSending(Uart& u) {
  bool sent = u.TxCount && TrySend(u);
  uint8_t v = LineStatus(u);
  if (u.LineErrors || sent) {
    u.LineErrors = 0;
    LineErrorsChanged(u);
    Update(u);
  }
  return v;
}
[[gnu::noinline]] uint8_t TakeModemChanges(Uart& u) {
  uint8_t v = u.Msr;
  u.Msr &= MsrLevels;
  ModemChangesChanged(u);
  Update(u);
  return v;
}
[[gnu::noinline]] uint8_t ReadReceived(Uart& u) {
  uint8_t v = TakeReceived(u);
  Update(u);
  return v;
}

// A register read of a UART bound to its line; reg is the offset from the base. `dlab`: the
// divisor latch is open (the entries of a plain UART know it is not).
inline uint8_t ReadBound(Uart& u, int reg, bool dlab) {
  // Reads of IER, LCR, MCR, the scratch register and the divisor latch change nothing, so the
  // interrupt output stays as it is; the others may take away a cause.
  switch (reg) {
    case UartData:
      return dlab ? u.Dll : ReadReceived(u);
    case UartIer:
      return dlab ? u.Dlm : u.Ier;
    case UartIir: {
      uint8_t v = uint8_t(u.Iir | u.IirFifo);
      return u.Iir == IirTransmitEmpty ? TakeTransmitEmpty(u, v) : v;
    }
    case UartLcr:
      return u.Lcr;
    case UartMcr:
      return u.Mcr;
    case UartLsr:
      if (u.TxCount || u.LineErrors) return ReadLineStatusAfterSending(u);
      return LineStatus(u);
    case UartMsr:
      return u.Msr & MsrChangeBits ? TakeModemChanges(u) : u.Msr;
    default:  // UartScr
      return u.Setup.Kind == UartKind::Uart8250B ? 0xFF : u.Scr;
  }
}

// A register write to a UART bound to its line; reg is the offset from the base; `dlab` as for
// ReadBound.
inline void WriteBound(Uart& u, int reg, uint8_t v, bool dlab) {
  switch (reg) {
    case UartData:
      if (dlab) {
        u.Dll = v;
        return;
      }
      WriteTransmit(u, v);
      break;
    case UartIer: {
      if (dlab) {
        u.Dlm = v;
        return;
      }
      uint8_t old = u.Ier;
      u.Ier = v & IerBits;
      if (u.Ier == old) return;
      u.Enabled = Enables(u.Ier);
      // Enabling the transmitter-empty cause while the transmitter is empty raises it.
      if ((u.Ier & IerTransmitEmpty) && !(old & IerTransmitEmpty) && u.TxCount == 0) SetTransmitEmpty(u, true);
      // With no cause pending IIR shows none and the output is low whatever is enabled (a
      // handler's last writes of IER mostly find it so).
      if (u.Pending == 0 && u.Iir == IirNonePending) return;
      break;
    }
    case UartFcr:
      if (HasFifo(u)) WriteFifoControl(u, v);
      break;
    case UartLcr: {
      uint8_t old = u.Lcr;
      u.Lcr = v;
      u.Plain = !(v & LcrDivisorLatch);
      if ((old ^ v) & LcrBreak) u.Line->SetBreak(v & LcrBreak);  // with or without the latch
      if (!(v & LcrDivisorLatch)) TellFormat(u);
      return;
    }
    case UartMcr: {
      uint8_t old = u.Mcr;
      u.Mcr = v & McrBits;
      if ((old ^ u.Mcr) & (McrDtr | McrRts)) u.Line->SetModemControl(u.Mcr & McrDtr, u.Mcr & McrRts);
      break;
    }
    case UartScr:
      if (u.Setup.Kind != UartKind::Uart8250B) u.Scr = v;
      return;
    default:  // LSR and MSR are not written
      return;
  }
  Update(u);
}

// The bus's entries: every port of a UART has a reader and a writer of its own register, so
// that each access of a driver calls the same code every time and goes straight to its case.
// The general entries answer for any port of the chip (a UART not yet bound, or with its
// divisor latch open, takes them).
[[gnu::noinline]] uint8_t Read(void* self, uint16_t port) {
  Uart& u = *static_cast<Uart*>(self);
  return Present(u) ? ReadBound(u, port - u.Setup.Base, u.Lcr & LcrDivisorLatch) : 0xFF;
}
[[gnu::noinline]] void Write(void* self, uint16_t port, uint8_t v) {
  Uart& u = *static_cast<Uart*>(self);
  if (Present(u)) WriteBound(u, port - u.Setup.Base, v, u.Lcr & LcrDivisorLatch);
}
template <int R>
uint8_t ReadOwn(void* self, uint16_t port) {
  Uart& u = *static_cast<Uart*>(self);
  if (!u.Plain) return Read(self, port);
  return ReadBound(u, R, false);
}
template <int R>
void WriteOwn(void* self, uint16_t port, uint8_t v) {
  Uart& u = *static_cast<Uart*>(self);
  if (!u.Plain) return Write(self, port, v);
  WriteBound(u, R, v, false);
}
constexpr IoDevice Registers[8] = {
    {ReadOwn<0>, WriteOwn<0>, nullptr}, {ReadOwn<1>, WriteOwn<1>, nullptr}, {ReadOwn<2>, WriteOwn<2>, nullptr},
    {ReadOwn<3>, WriteOwn<3>, nullptr}, {ReadOwn<4>, WriteOwn<4>, nullptr}, {ReadOwn<5>, WriteOwn<5>, nullptr},
    {ReadOwn<6>, WriteOwn<6>, nullptr}, {ReadOwn<7>, WriteOwn<7>, nullptr},
};

void Claim(Uart& u) {
  for (uint16_t k = 0; k < 8; ++k) {
    IoDevice d = Registers[k];
    d.Self = &u;
    ClaimPorts(uint16_t(u.Setup.Base + k), uint16_t(u.Setup.Base + k), d);
  }
}

bool PumpOne(Uart& u) {
  // A UART takes its line when the program first touches its registers, so a run that never
  // uses a port never opens the device behind it.
  if (!u.Setup.Base || !u.Line || !Rebind(u)) return false;
  bool moved = TrySend(u);
  int room = Depth(u) - u.RxCount;
  if (room > 0) {
    uint8_t bytes[UartFifoDepth], errors[UartFifoDepth] = {};
    size_t n = u.Line->Receive(bytes, errors, size_t(room));
    for (size_t i = 0; i < n; ++i) Arrive(u, bytes[i], errors[i]);
    if (n) {
      moved = true;
      NoteActivity();
    }
    u.Quiet = n < size_t(room);  // the line has nothing more now
    ReceiveChanged(u);
    LineErrorsChanged(u);
  }
  SampleModem(u);
  Update(u);
  return moved;
}

bool PumpAll() {
  bool moved = false;
  for (Uart& u : Uarts) moved = PumpOne(u) || moved;
  return moved;
}

void ListInBiosData() {
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    PokeW(BiosDataSeg, uint16_t(i * 2), Uarts[i].Setup.Base);
    if (Uarts[i].Setup.Base) ++count;
  }
  uint16_t equipment = PeekW(BiosDataSeg, BdaEquipment);
  PokeW(BiosDataSeg, BdaEquipment, uint16_t((equipment & ~0x0E00) | count << 9));
}

const AtLoad reset(PhaseDevices, [] {
  for (int i = 0; i < ComPorts; ++i) {
    Uarts[i] = Uart{};
    Uarts[i].Setup = DefaultSetup[i];
    Uarts[i].Com = i + 1;
    Uarts[i].Wire = WireIrq(DefaultSetup[i].Irq, i);
    Uarts[i].Trigger = 1;
    Uarts[i].Iir = IirNonePending;
    Claim(Uarts[i]);
  }
  ListInBiosData();
  AddDevicePump(PumpAll);
});

}  // namespace

void ConfigureUart(int com, uint16_t base, uint8_t irq, UartKind kind) {
  if (com < 1 || com > ComPorts) return;
  Uart& u = Uarts[com - 1];
  if (u.IrqOut) {
    SetIrqLevel(u.Setup.Irq, com - 1, false);
    u.IrqOut = false;
  }
  if (u.Setup.Base) ReleasePorts(u.Setup.Base, uint16_t(u.Setup.Base + 7));
  u.Setup = UartSetup{base, irq, kind};
  u.Wire = WireIrq(irq, com - 1);
  if (base) Claim(u);
  if (!HasFifo(u)) {
    SetFifo(u, false);
    ReceiveChanged(u);
  }
  if (com <= 4) ListInBiosData();
  if (u.Line) Update(u);
}

UartSetup UartConfiguration(int com) {
  return com >= 1 && com <= ComPorts ? Uarts[com - 1].Setup : UartSetup{0, 0, UartKind::Uart16550A};
}

const Uart& UartAt(int com) {
  Uart& u = Uarts[(com >= 1 && com <= ComPorts ? com : 1) - 1];
  Rebind(u);
  return u;
}

}  // namespace pc
