#include "pc/resident/fossil_service.h"

#include <algorithm>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"
#include "pc/resident/resident_service.h"

namespace pc {

FossilPort FossilPorts[FossilPortCount];

namespace {
constexpr uint8_t Xon = 0x11, Xoff = 0x13;
constexpr uint8_t FlowObeyXon = 0x01, FlowCtsRts = 0x02, FlowSendXon = 0x08;

// Bits per second of the speed codes in bits 7-5 of the format byte.
constexpr uint32_t FossilSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// The functions (AH) of interrupt 14h this FOSSIL answers.
enum class FossilFunction : uint8_t {
  SetFormat = 0x00,
  Transmit = 0x01,
  Receive = 0x02,
  Status = 0x03,
  Initialise = 0x04,
  Deinitialise = 0x05,
  Dtr = 0x06,
  PurgeTransmit = 0x09,
  PurgeReceive = 0x0A,
  TransmitNoWait = 0x0B,
  Peek = 0x0C,
  FlowControl = 0x0F,
  ReadBlock = 0x18,
  DriverInfo = 0x1B,
};

static_assert(FossilPortCount == ResidentPortCount);
ResidentService Fossil;

const AtLoad reset(PhaseDevices, [] {
  for (FossilPort& p : FossilPorts) p = FossilPort{};
  Fossil = {};
});

bool Served(int index) { return FossilPorts[index].Served; }

void ApplyModemControl(int index) {
  const FossilPort& p = FossilPorts[index];
  if (SerialLine* line = ServiceLine(index)) line->SetModemControl(p.Dtr, p.Rts && !p.RtsDropped);
}

// Moves bytes between the port's buffers and its line as far as both sides allow, and keeps
// the receive flow control in step with the receive buffer. True when anything moved.
bool Exchange(int index) {
  FossilPort& p = FossilPorts[index];
  SerialLine* line = ServiceLine(index);
  // Nothing is attached: what is sent goes nowhere, nothing arrives.
  if (!line) return DiscardQueued(p.Tx);
  bool moved = false;
  size_t high = p.Rx.Size() * 3 / 4, low = p.Rx.Size() / 4;
  bool receiveFlow = p.Flow & (FlowSendXon | FlowCtsRts);
  // With receive flow on, the far end is stopped at the high mark and sends nothing more
  // until it is let go again: what it has not sent stays on its side of the line.
  if (!(receiveFlow && (p.XoffSent || p.RtsDropped)))
    moved = ReceiveFromLine(*line, p.Rx, receiveFlow ? high : p.Rx.Size(), 0xFF,
                            p.Flow & FlowObeyXon, Xon, Xoff, p.TxHeld);

  SendFlowChar(*line, p.Flow & FlowSendXon, p.Rx.Count >= high, p.Rx.Count <= low, Xon, Xoff,
               p.XoffSent);
  bool drop = (p.Flow & FlowCtsRts) && (p.Rx.Count >= high || (p.RtsDropped && p.Rx.Count > low));
  if (drop != p.RtsDropped) {
    p.RtsDropped = drop;
    ApplyModemControl(index);
  }

  bool clear = !p.TxHeld && (!(p.Flow & FlowCtsRts) || (line->ModemInputs() & LineCts));
  if (clear && SendToLine(*line, p.Tx)) moved = true;
  if (moved) NoteActivity();
  return moved;
}

uint16_t Status(int index) {
  const FossilPort& p = FossilPorts[index];
  return uint16_t(BufferStatus(p.Rx, p.Tx) << 8 | LineModemStatus(index));
}

// Waits, as the FOSSIL's waiting functions do, until ready() holds; the wait is the host's.
template <typename Ready>
void WaitFor(int index, Ready ready) {
  for (;;) {
    Exchange(index);
    if (ready()) return;
    NotePoll();
    SafePoint();
    if (CurrentHost) CurrentHost->Pump();
  }
}

void WriteInfo(const Registers& r, int index) {
  const FossilPort& p = FossilPorts[index];
  uint8_t block[FossilInfoSize] = {};
  auto word = [&](int at, size_t v) {
    block[at] = uint8_t(v);
    block[at + 1] = uint8_t(v >> 8);
  };
  word(0, FossilInfoSize);
  block[2] = 5;  // FOSSIL revision
  block[3] = 1;  // this driver's revision
  word(8, p.Rx.Size());
  word(10, p.Rx.Free());
  word(12, p.Tx.Size());
  word(14, p.Tx.Free());
  block[16] = 80;  // screen width and height
  block[17] = 25;
  block[18] = p.Params;
  int n = std::min<int>(r.CX, FossilInfoSize);
  for (int k = 0; k < n; ++k) PokeB(r.ES, uint16_t(r.DI + k), block[k]);
}

void Int14(Registers& r) {
  if (r.DX >= FossilPortCount || !FossilPorts[r.DX].Served) {
    ChainOn(Fossil, r);
    return;
  }
  int index = r.DX;
  FossilPort& p = FossilPorts[index];
  uint8_t function = r.AH();
  if (p.Ignore[function]) return;
  if (p.Refuse[function]) {
    r.SetAH(0xFF);
    return;
  }
  SafePoint();
  switch (FossilFunction(function)) {
    case FossilFunction::SetFormat:
      p.Params = r.AL();
      if (SerialLine* line = ServiceLine(index)) line->SetFormat(FossilSpeeds[p.Params >> 5], p.Params & 0x1F);
      r.AX = Status(index);
      break;
    case FossilFunction::Transmit: {
      uint8_t b = r.AL();
      WaitFor(index, [&] { return !p.Tx.Full(); });
      p.Tx.Put(b);
      NoteActivity();
      r.AX = Status(index);
      break;
    }
    case FossilFunction::Receive:
      WaitFor(index, [&] { return !p.Rx.Empty(); });
      r.SetAL(p.Rx.Take());
      NoteActivity();
      r.SetAH(uint8_t(Status(index) >> 8));
      break;
    case FossilFunction::Status:
      if (!Exchange(index) && p.Rx.Empty()) NotePoll();
      r.AX = Status(index);
      break;
    case FossilFunction::Initialise:
      p.Active = true;
      p.Dtr = p.Rts = true;
      ApplyModemControl(index);
      r.AX = FossilSignature;
      r.BX = 0x051B;  // revision 5, functions up to 1Bh
      break;
    case FossilFunction::Deinitialise:
      Exchange(index);
      p.Active = false;
      break;
    case FossilFunction::Dtr:
      p.Dtr = (r.AL() & 1) != 0;
      ApplyModemControl(index);
      break;
    case FossilFunction::PurgeTransmit:
      p.Tx.Clear();
      break;
    case FossilFunction::PurgeReceive:
      p.Rx.Clear();
      Exchange(index);
      break;
    case FossilFunction::TransmitNoWait: {
      uint8_t b = r.AL();
      if (p.Tx.Full()) Exchange(index);
      if (p.Tx.Full()) {
        r.AX = 0;
      } else {
        r.AX = Status(index);  // as it stood when the byte was taken: room, so never 0
        p.Tx.Put(b);
        NoteActivity();
      }
      break;
    }
    case FossilFunction::Peek:
      if (!Exchange(index) && p.Rx.Empty()) NotePoll();
      if (p.Rx.Empty()) {
        r.AX = 0xFFFF;
      } else {
        r.SetAL(p.Rx.At(0));
        r.SetAH(uint8_t(Status(index) >> 8));
      }
      break;
    case FossilFunction::FlowControl:
      p.Flow = r.AL() & (FlowObeyXon | FlowCtsRts | FlowSendXon);
      if (!(p.Flow & FlowObeyXon)) p.TxHeld = false;
      Exchange(index);
      break;
    case FossilFunction::ReadBlock:
      Exchange(index);
      r.AX = ReadBlockTo(p.Rx, r.ES, r.DI, r.CX);
      Exchange(index);
      break;
    case FossilFunction::DriverInfo:
      Exchange(index);
      WriteInfo(r, index);
      r.AX = uint16_t(std::min<int>(r.CX, FossilInfoSize));
      break;
    default:
      break;  // functions this FOSSIL does not offer come back as they went
  }
}

bool Pump() { return PumpPorts(Fossil, Served, Exchange); }
}  // namespace

void LoadFossil() {
  if (Fossil.Loaded) return;
  TakeVector(Fossil, Int14, Served);
  // A line already wired tells the speed and format it runs at (what the BBS left on it).
  for (int i = 0; i < FossilPortCount; ++i) {
    FossilPort& p = FossilPorts[i];
    SerialLine* line = ServiceLine(i);
    if (!p.Served || !line) continue;
    uint32_t bps = FossilSpeeds[p.Params >> 5];
    uint8_t lcr = p.Params & 0x1F;
    line->InitialFormat(bps, lcr);
    uint8_t code = uint8_t(p.Params >> 5);
    for (uint8_t c = 0; c < 8; ++c)
      if (FossilSpeeds[c] == bps) code = c;
    p.Params = uint8_t(code << 5 | (lcr & 0x1F));
  }
  for (FossilPort& p : FossilPorts) {
    p.Rx.Reset(p.ReceiveSize);
    p.Tx.Reset(p.TransmitSize);
  }
  AddServicePump(Fossil, Pump);
}

void UnloadFossil() {
  if (!Fossil.Loaded) return;
  GiveBackVector(Fossil, Served);
}

}  // namespace pc
