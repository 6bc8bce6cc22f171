/*
 * Answers interrupt 14h as a resident serial driver, with a receive and a transmit buffer for each
 * port. Int14 takes the port from DX and the function from AH; Exchange moves bytes between the
 * buffers and the line, and runs both from those functions and from the device pump. Both work on
 * the settings, buffers and hold flags in DigiPorts. A port's Served flag and buffer sizes must be
 * set before LoadDigiboard, which reads them once to take over line formats and size the buffers.
 */
#include "pc/resident/digiboard_service.h"

#include <algorithm>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"
#include "pc/resident/resident_service.h"

namespace pc {

DigiPort DigiPorts[DigiPortCount];

namespace {
constexpr uint8_t SoftObey = 0x01, SoftSend = 0x02;
constexpr uint8_t HardDtr = 0x01, HardRts = 0x02, HardCts = 0x10, HardDsr = 0x20;
constexpr uint8_t ErrorBits = 0x1E;  // overrun, parity, framing, break
constexpr uint8_t Timeout = 0x80;

// A caller's speed code is an index into this table (7 is 9600, 12 is 115200), so reordering it
// would change what the codes mean.
constexpr uint32_t Speeds[18] = {110,   150,   300,   600,    1200, 2400, 4800, 9600, 19200,
                                 38400, 57600, 76800, 115200, 50,   75,   134,  200,  1800};

// The functions (AH) of interrupt 14h this driver answers.
enum class DigiFunction : uint8_t {
  BiosSetup = 0x00,
  Transmit = 0x01,
  Receive = 0x02,
  Status = 0x03,
  SetLine = 0x04,
  ModemControl = 0x05,
  Presence = 0x06,
  Break = 0x07,
  Peek = 0x08,
  ReceiveCount = 0x0A,
  LineSettings = 0x0C,
  ReadBlock = 0x0F,
  FlushReceive = 0x10,
  FlushTransmit = 0x11,
  TransmitFree = 0x12,
  EndXoffHold = 0x17,
  BufferSize = 0x1B,
  FlowThreshold = 0x1C,
  FlowControl = 0x1E,
  SetAtOpen = 0x20,
};

// One index serves for both DigiPorts and ServiceLine, so the two counts must agree.
static_assert(DigiPortCount == ResidentPortCount);
ResidentService Digi;

const AtLoad reset(PhaseDevices, [] {
  for (DigiPort& p : DigiPorts) p = DigiPort{};
  Digi = {};
});

bool Served(int index) { return DigiPorts[index].Served; }

// A signal is up only if the program asked for it and receive flow is not holding it down. The
// request stays in ModemControl, so the signal returns when the hold ends.
void ApplyModemControl(int index) {
  const DigiPort& p = DigiPorts[index];
  SerialLine* line = ServiceLine(index);
  if (!line) return;
  bool dtr = (p.ModemControl & 1) && !(p.RxHeld && (p.HardFlow & HardDtr));
  bool rts = (p.ModemControl & 2) && !(p.RxHeld && (p.HardFlow & HardRts));
  line->SetModemControl(dtr, rts);
}

// The line's format as a UART's line control register holds it.
uint8_t LineControlOf(const DigiPort& p) {
  // For example, 8 data bits, 1 stop bit and no parity give 03h; 7 data bits, 1 stop bit and
  // parity 2 give 1Ah.
  uint8_t lcr = uint8_t((p.DataBits - 5) | (p.StopBits - 1) << 2);
  if (p.Parity == 1) lcr |= 0x08;
  if (p.Parity == 2) lcr |= 0x18;
  return lcr;
}

void ApplyFormat(int index) {
  const DigiPort& p = DigiPorts[index];
  if (SerialLine* line = ServiceLine(index)) line->SetFormat(DigiSpeed(p.SpeedCode), LineControlOf(p));
}

// Moves bytes between the port's buffers and its line as far as both sides and the flow
// control allow. True when anything moved.
bool Exchange(int index) {
  DigiPort& p = DigiPorts[index];
  SerialLine* line = ServiceLine(index);
  if (!line) return DiscardQueued(p.Tx);
  bool moved = false;
  bool receiveFlow = (p.SoftFlow & SoftSend) || (p.HardFlow & (HardDtr | HardRts));
  // With receive flow on, the far end is stopped at the stop level and sends nothing more
  // until it is let go again: what it has not sent stays on its side of the line.
  if (!(receiveFlow && (p.XoffSent || p.RxHeld)))
    moved = ReceiveFromLine(*line, p.Rx, receiveFlow ? p.StopLevel : p.Rx.Size(), ErrorBits,
                            p.SoftFlow & SoftObey, p.XonChar, p.XoffChar, p.TxHeld);

  // Receive flow: stop the far end at the stop level, let it go on below the resume level.
  bool full = p.Rx.Count >= p.StopLevel, drained = p.Rx.Count < p.ResumeLevel;
  SendFlowChar(*line, p.SoftFlow & SoftSend, full, drained, p.XonChar, p.XoffChar, p.XoffSent);
  // Between the two levels the hold stays as it is, which keeps the signals from flapping. With a
  // stop level of 3000 and a resume level of 1000, a hold that starts at 3000 bytes ends at 999.
  bool held = (p.HardFlow & (HardDtr | HardRts)) && (full || (p.RxHeld && !drained));
  if (held != p.RxHeld) {
    p.RxHeld = held;
    ApplyModemControl(index);
  }

  uint8_t inputs = line->ModemInputs();
  // Sending waits while an XOFF hold is on, and for CTS or DSR only where hardware flow control
  // uses them.
  bool clear = !p.TxHeld && (!(p.HardFlow & HardCts) || (inputs & LineCts)) &&
               (!(p.HardFlow & HardDsr) || (inputs & LineDsr));
  if (clear && SendToLine(*line, p.Tx)) moved = true;
  if (moved) NoteActivity();
  return moved;
}

uint8_t LineStatus(int index) { return BufferStatus(DigiPorts[index].Rx, DigiPorts[index].Tx); }

uint16_t Status(int index) { return uint16_t(LineStatus(index) << 8 | LineModemStatus(index)); }

// Brings the receive buffer up to date; a poll that found nothing counts towards idling.
void Poll(int index) {
  if (!Exchange(index) && DigiPorts[index].Rx.Empty()) NotePoll();
}

void Int14(Registers& r) {
  // The range test must come first, as DX indexes DigiPorts. Calls for ports not served here are
  // passed on.
  if (r.DX >= DigiPortCount || !DigiPorts[r.DX].Served) {
    ChainOn(Digi, r);
    return;
  }
  int index = r.DX;
  DigiPort& p = DigiPorts[index];
  uint8_t function = r.AH();
  // An ignored function returns with the registers untouched. This test wins when a function is
  // also marked as refused.
  if (p.Ignore[function]) return;
  if (p.Refuse[function]) {
    r.SetAH(0xFF);
    r.SetDH(0xFF);
    return;
  }
  SafePoint();
  switch (DigiFunction(function)) {
    // AL = E3h, for example, gives speed code 7 (9600), no parity, 1 stop bit and 8 data bits.
    // Parity selections 0 and 2 both mean none.
    case DigiFunction::BiosSetup: {
      static constexpr uint8_t parities[4] = {0, 1, 0, 2};
      p.SpeedCode = r.AL() >> 5;  // the BIOS codes are the first eight line speed codes
      p.Parity = parities[(r.AL() >> 3) & 3];
      p.StopBits = uint8_t(1 + ((r.AL() >> 2) & 1));
      p.DataBits = uint8_t(5 + (r.AL() & 3));
      ApplyFormat(index);
      r.AX = Status(index);
      break;
    }
    case DigiFunction::Transmit:
      // A full buffer gets one exchange to make room. If that does not help, the character is not
      // queued and the caller sees the timeout bit in AH.
      if (p.Tx.Full()) Exchange(index);
      if (p.Tx.Full()) {
        r.AX = Status(index) | Timeout << 8;
      } else {
        p.Tx.Put(r.AL());
        NoteActivity();
        r.AX = Status(index);
      }
      break;
    case DigiFunction::Receive:
      if (p.Rx.Empty()) Poll(index);
      if (p.Rx.Empty()) {
        r.SetAH(LineStatus(index) | Timeout);
      } else {
        uint8_t errors = 0;
        // The error bits come out with the character they belong to. The line status is read
        // afterwards, so it describes the buffer without that character.
        r.SetAL(p.Rx.Take(&errors));
        NoteActivity();
        r.SetAH(LineStatus(index) | errors);
      }
      break;
    case DigiFunction::Status:
      Poll(index);
      r.AX = Status(index);
      break;
    case DigiFunction::SetLine:
      // All four values are checked before one is stored, so a refused call leaves the settings
      // alone, and the speed code stays within the table.
      if (r.BH() > 2 || r.BL() > 1 || r.CH() > 3 || r.CL() >= std::size(Speeds)) {
        r.SetAH(0xFF);
        break;
      }
      p.Parity = r.BH();
      p.StopBits = uint8_t(r.BL() + 1);
      p.DataBits = uint8_t(r.CH() + 5);
      p.SpeedCode = r.CL();
      ApplyFormat(index);
      r.AX = Status(index);
      break;
    case DigiFunction::ModemControl:
      // Only AL = 1 changes the signals; either way BL returns the current setting.
      if (r.AL() == 1) {
        p.ModemControl = r.BL() & 3;
        ApplyModemControl(index);
      }
      r.SetBL(p.ModemControl);
      r.AX = Status(index);
      break;
    case DigiFunction::Presence:
      r.CX = 0;
      if (p.RefuseOpen) r.SetAH(0xFF);
      else r.AX = Status(index);
      break;
    case DigiFunction::Break:
      ++p.Breaks;
      break;
    case DigiFunction::Peek:
      Poll(index);
      if (p.Rx.Empty()) {
        r.AX = 0xFFFF;
      } else {
        // The character stays in the buffer for a later Receive.
        r.SetAL(p.Rx.At(0));
        r.SetAH(LineStatus(index) | p.Rx.ErrorsAt(0));
      }
      break;
    case DigiFunction::ReceiveCount:
      Poll(index);
      r.AX = uint16_t(p.Rx.Count);
      break;
    case DigiFunction::LineSettings:
      r.AX = Status(index);
      r.SetBH(p.Parity);
      r.SetBL(uint8_t(p.StopBits - 1));
      r.SetCH(uint8_t(p.DataBits - 5));
      r.SetCL(p.SpeedCode);
      break;
    case DigiFunction::ReadBlock:
      Exchange(index);
      r.AX = ReadBlockTo(p.Rx, r.ES, r.BX, r.CX);
      // Reading may have taken the buffer below the resume level; this second exchange lets a
      // stopped far end go on at once.
      Exchange(index);
      break;
    case DigiFunction::FlushReceive:
      p.Rx.Clear();
      // The buffer is empty now, so this can release a far end that was held, without waiting for
      // the next pump.
      Exchange(index);
      r.AX = Status(index);
      break;
    case DigiFunction::FlushTransmit:
      p.Tx.Clear();
      r.AX = Status(index);
      break;
    case DigiFunction::TransmitFree:
      Exchange(index);
      r.AX = uint16_t(p.Tx.Free());
      break;
    case DigiFunction::EndXoffHold:
      if (r.AL() == 1) {
        p.TxHeld = false;
        Exchange(index);
      }
      break;
    case DigiFunction::BufferSize:
      if (r.AL() == 0) r.BX = uint16_t(p.Tx.Size());
      else if (r.AL() == 1) r.BX = uint16_t(p.Rx.Size());
      else r.SetDH(0xFF);
      break;
    case DigiFunction::FlowThreshold:
      // A new level takes effect at the next exchange, which compares the buffer count with it.
      if (r.AL() == 2) p.StopLevel = r.BX;
      else if (r.AL() == 1) p.ResumeLevel = r.BX;
      break;
    case DigiFunction::FlowControl:
      if (r.AL() == 1) {
        if (r.BH() != 2) {
          r.SetAH(0xFF);
          break;
        }
        p.XonChar = r.CL();
        p.XoffChar = r.CH();
      } else {
        p.SoftFlow = r.BH() & (SoftObey | SoftSend);
        p.HardFlow = r.BL() & (HardDtr | HardRts | HardCts | HardDsr);
        // Once XON/XOFF is no longer obeyed, an old hold must not go on blocking the transmitter.
        if (!(p.SoftFlow & SoftObey)) p.TxHeld = false;
        if (!(p.HardFlow & (HardDtr | HardRts)) && p.RxHeld) {
          p.RxHeld = false;
          ApplyModemControl(index);
        }
      }
      Exchange(index);
      r.AX = Status(index);
      break;
    case DigiFunction::SetAtOpen:
      p.OpenValue = r.AL();
      break;
    default:
      break;  // functions this driver does not offer come back as they went
  }
}

bool Pump() { return PumpPorts(Digi, Served, Exchange); }
}  // namespace

// A code outside the table gives 0.
uint32_t DigiSpeed(uint8_t code) { return code < std::size(Speeds) ? Speeds[code] : 0; }

void LoadDigiboard() {
  if (Digi.Loaded) return;
  TakeVector(Digi, Int14, Served);
  // A line already wired tells the speed and format it runs at (what the BBS left on it).
  for (int i = 0; i < DigiPortCount; ++i) {
    DigiPort& p = DigiPorts[i];
    SerialLine* line = ServiceLine(i);
    if (!p.Served || !line) continue;
    uint32_t bps = DigiSpeed(p.SpeedCode);
    uint8_t lcr = LineControlOf(p);
    line->InitialFormat(bps, lcr);
    // A speed that is not in the table leaves the port's speed code as it was.
    for (uint8_t c = 0; c < std::size(Speeds); ++c)
      if (Speeds[c] == bps) p.SpeedCode = c;
    // The reverse of LineControlOf: bit 3 turns parity on and bit 4 tells parity 2 from parity 1.
    p.Parity = !(lcr & 0x08) ? 0 : (lcr & 0x10) ? 2 : 1;
    p.StopBits = uint8_t(1 + ((lcr >> 2) & 1));
    p.DataBits = uint8_t(5 + (lcr & 3));
  }
  for (DigiPort& p : DigiPorts) {
    // Buffers are sized only here, so a later change of ReceiveSize or TransmitSize does not
    // resize them.
    p.Rx.Reset(p.ReceiveSize);
    p.Tx.Reset(p.TransmitSize);
  }
  AddServicePump(Digi, Pump);
}

}  // namespace pc
