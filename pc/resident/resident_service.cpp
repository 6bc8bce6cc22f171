#include "pc/resident/resident_service.h"

#include <algorithm>

#include "pc/cpu/memory.h"
#include "pc/machine/host.h"

namespace pc {

SerialLine* ServiceLine(int index) { return CurrentHost ? CurrentHost->Line(index + 1) : nullptr; }

void TakeVector(ResidentService& s, InterruptHandler handler, ServedProc served) {
  s.Previous = GetIntVec(0x14);
  SetIntVec(0x14, handler);
  s.Loaded = true;
  for (int i = 0; i < ResidentPortCount; ++i) {
    s.Uarts[i] = UartConfiguration(i + 1);
    if (served(i)) ConfigureUart(i + 1, 0, s.Uarts[i].Irq, s.Uarts[i].Kind);
  }
}

void AddServicePump(ResidentService& s, bool (*pump)()) {
  if (s.PumpAdded) return;
  AddDevicePump(pump);
  s.PumpAdded = true;
}

void GiveBackVector(ResidentService& s, ServedProc served) {
  SetIntVec(0x14, s.Previous);
  s.Loaded = false;
  for (int i = 0; i < ResidentPortCount; ++i)
    if (served(i)) ConfigureUart(i + 1, s.Uarts[i].Base, s.Uarts[i].Irq, s.Uarts[i].Kind);
}

void ChainOn(const ResidentService& s, Registers& r) {
  if (InterruptHandler h = HandlerAt(s.Previous)) h(r);
}

bool PumpPorts(const ResidentService& s, ServedProc served, ExchangeProc exchange) {
  if (!s.Loaded) return false;
  bool moved = false;
  for (int i = 0; i < ResidentPortCount; ++i)
    if (served(i)) moved = exchange(i) || moved;
  return moved;
}

bool DiscardQueued(SerialBuffer& tx) {
  bool held = !tx.Empty();
  tx.Clear();
  return held;
}

bool ReceiveFromLine(SerialLine& line, SerialBuffer& rx, size_t limit, uint8_t errorMask,
                     bool obey, uint8_t xon, uint8_t xoff, bool& txHeld) {
  uint8_t bytes[256], errors[256];
  bool moved = false;
  for (;;) {
    size_t room = std::min(rx.Free(), rx.Count < limit ? limit - rx.Count : 0);
    if (room == 0) break;
    size_t n = line.Receive(bytes, errors, std::min(room, sizeof bytes));
    if (n == 0) break;
    moved = true;
    for (size_t k = 0; k < n; ++k) {
      if (obey && (bytes[k] == xon || bytes[k] == xoff)) {
        txHeld = bytes[k] == xoff;
        continue;
      }
      rx.Put(bytes[k], errors[k] & errorMask);
    }
  }
  return moved;
}

void SendFlowChar(SerialLine& line, bool on, bool full, bool drained, uint8_t xon, uint8_t xoff,
                  bool& xoffSent) {
  if (!on) {
    xoffSent = false;
    return;
  }
  if (!xoffSent && full) xoffSent = line.Send(&xoff, 1) == 1;
  else if (xoffSent && drained) xoffSent = line.Send(&xon, 1) != 1;
}

bool SendToLine(SerialLine& line, SerialBuffer& tx) {
  uint8_t bytes[256];
  bool moved = false;
  while (!tx.Empty()) {
    size_t k = std::min(tx.Count, sizeof bytes);
    for (size_t j = 0; j < k; ++j) bytes[j] = tx.At(j);
    size_t sent = line.Send(bytes, k);
    tx.Drop(sent);
    if (sent) moved = true;
    if (sent < k) break;
  }
  return moved;
}

uint8_t BufferStatus(const SerialBuffer& rx, const SerialBuffer& tx) {
  uint8_t s = 0;
  if (!rx.Empty()) s |= 0x01;
  if (!tx.Full()) s |= 0x20;
  if (tx.Empty()) s |= 0x40;
  return s;
}

uint8_t LineModemStatus(int index) {
  SerialLine* line = ServiceLine(index);
  return line ? uint8_t(line->ModemInputs() & 0xF0) : 0;
}

uint16_t ReadBlockTo(SerialBuffer& rx, uint16_t seg, uint16_t ofs, uint16_t most) {
  size_t n = std::min<size_t>(most, rx.Count);
  for (size_t k = 0; k < n; ++k) PokeB(seg, uint16_t(ofs + k), rx.Take());
  if (n) NoteActivity();
  else NotePoll();
  return uint16_t(n);
}

}  // namespace pc
