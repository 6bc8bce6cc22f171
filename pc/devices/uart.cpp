#include "pc/devices/uart.h"

#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/cpu/pic.h"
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

// Register offsets and bits.
enum : uint8_t { RegData = 0, RegIer = 1, RegIir = 2, RegLcr = 3, RegMcr = 4, RegLsr = 5, RegMsr = 6, RegScr = 7 };
constexpr uint8_t LcrDlab = 0x80, LcrBreak = 0x40;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t LsrDataReady = 0x01, LsrOverrun = 0x02, LsrErrorBits = 0x1E, LsrThre = 0x20,
                  LsrTemt = 0x40, LsrFifoError = 0x80;
constexpr uint8_t IirNone = 0x01, IirLineStatus = 0x06, IirReceived = 0x04, IirTimeout = 0x0C,
                  IirThre = 0x02, IirModem = 0x00;
constexpr uint8_t IerReceived = 0x01, IerThre = 0x02, IerLineStatus = 0x04, IerModem = 0x08, IerBits = 0x0F;
constexpr uint8_t MsrCtsChanged = 0x01, MsrDsrChanged = 0x02, MsrRingEnded = 0x04, MsrDcdChanged = 0x08,
                  MsrChangeBits = 0x0F, MsrLevels = 0xF0;

bool HasFifo(const Uart& u) {
  return u.Setup.Kind == UartKind::Uart16550 || u.Setup.Kind == UartKind::Uart16550A;
}
int Depth(const Uart& u) { return u.FifoOn ? UartFifoDepth : 1; }

// The pending cause of highest priority, as the low bits of IIR. Asked after nearly every
// register access, so the enables are looked at first: most of the time few are on.
uint8_t Cause(const Uart& u) {
  uint8_t ier = u.Ier;
  if (ier == 0) return IirNone;
  if ((ier & IerLineStatus) && (u.LineErrors & LsrErrorBits)) return IirLineStatus;
  if ((ier & IerReceived) && u.RxCount) {
    if (!u.FifoOn || u.RxCount >= u.Trigger) return IirReceived;
    if (u.Quiet) return IirTimeout;
  }
  if ((ier & IerThre) && u.ThrePending) return IirThre;
  if ((ier & IerModem) && (u.Msr & MsrChangeBits)) return IirModem;
  return IirNone;
}

uint8_t FifoBits(const Uart& u) {
  if (!u.FifoOn) return 0;
  return u.Setup.Kind == UartKind::Uart16550A ? 0xC0 : 0x80;
}

// The PC wires the UART's interrupt output to the bus through OUT2.
inline void UpdateIrq(Uart& u) {
  bool out = u.Line && (u.Mcr & McrOut2) && Cause(u) != IirNone;
  if (out != u.IrqOut) {
    u.IrqOut = out;
    SetIrqLevel(u.Setup.Irq, u.Com - 1, out);
  }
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
}

void TellFormat(Uart& u) {
  uint16_t divisor = uint16_t(u.Dlm << 8 | u.Dll);
  uint32_t bps = divisor ? UartDivisorBase / divisor : UartDivisorBase;
  uint8_t lcr = u.Lcr & 0x3F;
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
  u.Line = line;
  u.Trigger = 1;
  if (!line) return;
  uint32_t bps = 38400;
  uint8_t lcr = 0x03;
  line->InitialFormat(bps, lcr);
  uint32_t divisor = bps ? UartDivisorBase / bps : 1;
  if (divisor == 0) divisor = 1;
  u.Dll = uint8_t(divisor);
  u.Dlm = uint8_t(divisor >> 8);
  u.Lcr = lcr & 0x7F;
  u.FormatBps = 115200 / divisor;
  u.FormatLcr = u.Lcr & 0x3F;
  u.Mcr = 0x0B;
  u.Msr = line->ModemInputs() & MsrLevels;
  line->SetModemControl(true, true);
}

// Binds the UART to the host's line when that changed. False: no UART at this address.
bool Rebind(Uart& u) {
  SerialLine* line = CurrentHost ? CurrentHost->Line(u.Com) : nullptr;
  if (line != u.Line) {
    if (u.IrqOut) SetIrqLevel(u.Setup.Irq, u.Com - 1, false);
    PowerOn(u, line);
  }
  return u.Line != nullptr;
}

// At a register access: a UART already bound keeps its line until the next pump looks again
// (the host is asked at every pump; asking at every access cost more than the access).
bool Present(Uart& u) { return u.Line || Rebind(u); }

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
  if (u.RxCount == 0) u.LineErrors |= errors;  // the byte at the top shows its errors in LSR
  ++u.RxCount;
}

uint8_t TakeReceived(Uart& u) {
  if (u.RxCount == 0) return u.LastRx;
  uint8_t byte = u.Rx[u.RxHead];
  u.RxHead = uint8_t((u.RxHead + 1) % UartFifoDepth);
  --u.RxCount;
  u.LastRx = byte;
  if (u.RxCount) u.LineErrors |= u.RxErrors[u.RxHead];
  return byte;
}

void ClearReceive(Uart& u) {
  u.RxCount = 0;
  u.RxHead = 0;
}

void ClearTransmit(Uart& u) {
  if (u.TxCount) u.ThrePending = true;
  u.TxCount = 0;
}

// Offers what the transmitter holds to the line; the holding register empties only as far as
// the line takes it.
bool TrySend(Uart& u) {
  if (!u.TxCount || !u.Line) return false;
  size_t n = u.Line->Send(u.Tx, u.TxCount);
  if (n == 0) return false;
  if (n > u.TxCount) n = u.TxCount;
  if (n < u.TxCount) std::memmove(u.Tx, u.Tx + n, u.TxCount - n);
  u.TxCount = uint8_t(u.TxCount - n);
  if (u.TxCount == 0) u.ThrePending = true;
  NoteActivity();
  return true;
}

void WriteTransmit(Uart& u, uint8_t byte) {
  if (u.TxCount >= Depth(u)) {
    u.Tx[u.TxCount - 1] = byte;  // a full holding register is overwritten
    ++u.BytesLost;
  } else {
    u.Tx[u.TxCount++] = byte;
  }
  u.ThrePending = false;
  TrySend(u);
}

uint8_t LineStatus(const Uart& u) {
  uint8_t v = u.LineErrors & LsrErrorBits;
  if (u.RxCount) v |= LsrDataReady;
  if (u.TxCount == 0) v |= LsrThre | LsrTemt;
  if (u.FifoOn)
    for (int i = 0; i < u.RxCount; ++i)
      if (u.RxErrors[(u.RxHead + i) % UartFifoDepth]) v |= LsrFifoError;
  return v;
}

void WriteFifoControl(Uart& u, uint8_t v) {
  bool on = v & 0x01;
  if (on != u.FifoOn) {  // switching the FIFO on or off empties both
    ClearReceive(u);
    ClearTransmit(u);
  }
  u.FifoOn = on;
  if (!on) return;
  if (v & 0x02) ClearReceive(u);
  if (v & 0x04) ClearTransmit(u);
  static constexpr uint8_t Triggers[4] = {1, 4, 8, 14};
  u.Trigger = Triggers[v >> 6];
}

uint8_t Read(void* self, uint16_t port) {
  Uart& u = *static_cast<Uart*>(self);
  if (!Present(u)) return 0xFF;
  bool dlab = u.Lcr & LcrDlab;
  // Reads of IER, LCR, MCR, the scratch register and the divisor latch change nothing, so the
  // interrupt output stays as it is; the others may take away a cause.
  switch (port - u.Setup.Base) {
    case RegData: {
      if (dlab) return u.Dll;
      uint8_t v = TakeReceived(u);
      UpdateIrq(u);
      return v;
    }
    case RegIer:
      return dlab ? u.Dlm : u.Ier;
    case RegIir: {
      uint8_t cause = Cause(u);
      if (cause == IirThre) {  // reading the cause clears it
        u.ThrePending = false;
        UpdateIrq(u);
      }
      return uint8_t(cause | FifoBits(u));
    }
    case RegLcr:
      return u.Lcr;
    case RegMcr:
      return u.Mcr;
    case RegLsr: {
      bool sent = TrySend(u);
      uint8_t v = LineStatus(u);
      if (u.LineErrors || sent) {
        u.LineErrors = 0;
        UpdateIrq(u);
      }
      return v;
    }
    case RegMsr: {
      uint8_t v = u.Msr;
      if (v & MsrChangeBits) {
        u.Msr &= MsrLevels;
        UpdateIrq(u);
      }
      return v;
    }
    default:  // RegScr
      return u.Setup.Kind == UartKind::Uart8250B ? 0xFF : u.Scr;
  }
}

void Write(void* self, uint16_t port, uint8_t v) {
  Uart& u = *static_cast<Uart*>(self);
  if (!Present(u)) return;
  bool dlab = u.Lcr & LcrDlab;
  switch (port - u.Setup.Base) {
    case RegData:
      if (dlab)
        u.Dll = v;
      else
        WriteTransmit(u, v);
      break;
    case RegIer:
      if (dlab) {
        u.Dlm = v;
      } else {
        uint8_t old = u.Ier;
        u.Ier = v & IerBits;
        // Enabling the transmitter-empty cause while the transmitter is empty raises it.
        if ((u.Ier & IerThre) && !(old & IerThre) && u.TxCount == 0) u.ThrePending = true;
      }
      break;
    case RegIir:
      if (HasFifo(u)) WriteFifoControl(u, v);
      break;
    case RegLcr: {
      uint8_t old = u.Lcr;
      u.Lcr = v;
      if ((old ^ v) & LcrBreak) u.Line->SetBreak(v & LcrBreak);  // with or without the latch
      if (!(v & LcrDlab)) TellFormat(u);
      break;
    }
    case RegMcr: {
      uint8_t old = u.Mcr;
      u.Mcr = v & 0x1F;
      if ((old ^ u.Mcr) & 0x03) u.Line->SetModemControl(u.Mcr & 0x01, u.Mcr & 0x02);
      break;
    }
    case RegScr:
      if (u.Setup.Kind != UartKind::Uart8250B) u.Scr = v;
      break;
    default:  // LSR and MSR are not written
      break;
  }
  UpdateIrq(u);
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
  }
  SampleModem(u);
  UpdateIrq(u);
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
    Uarts[i].Trigger = 1;
    ClaimPorts(DefaultSetup[i].Base, uint16_t(DefaultSetup[i].Base + 7), IoDevice{Read, Write, &Uarts[i]});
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
  if (base) ClaimPorts(base, uint16_t(base + 7), IoDevice{Read, Write, &u});
  if (!HasFifo(u)) u.FifoOn = false;
  if (com <= 4) ListInBiosData();
  if (u.Line) UpdateIrq(u);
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
