/*
 * Typed keys wait in a ring of words in the BIOS data area: StoreKey writes at the tail, interrupt
 * 16h reads at the head, and equal offsets mean empty. Both offsets are read afresh on each call,
 * so no copy can go stale.
 */
#include "pc/bios/keyboard.h"

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

namespace {
constexpr uint16_t Head = 0x1A, Tail = 0x1C, BufferStart = 0x1E, BufferEnd = 0x3E;

// The last slot is 3Ch: 3Ch + 2 reaches 3Eh, so the offset wraps to 1Eh.
uint16_t Next(uint16_t p) { return p + 2 >= BufferEnd ? BufferStart : uint16_t(p + 2); }

bool TakeKey(uint16_t& key, bool remove) {
  uint16_t head = PeekW(BiosDataSeg, Head);
  if (head == PeekW(BiosDataSeg, Tail)) return false;
  key = PeekW(BiosDataSeg, head);
  if (remove) PokeW(BiosDataSeg, Head, Next(head));
  return true;
}

void Int16(Registers& r) {
  uint16_t key = 0;
  switch (r.AH()) {
    case 0x00:
    case 0x10:
      // Waits for a key; the wait is the host's, so it costs nothing.
      while (!TakeKey(key, true)) {
        SafePoint();
        NotePoll();
        if (CurrentHost) CurrentHost->Pump();
      }
      NoteActivity();
      r.AX = key;
      break;
    case 0x01:
    case 0x11:
      SafePoint();
      if (CurrentHost) CurrentHost->Pump();
      // The key stays for a later 00h or 10h; with none, AX is left alone and only the zero flag
      // tells.
      if (TakeKey(key, false)) {
        NoteActivity();
        r.AX = key;
        r.Flags &= uint16_t(~ZeroFlag);
      } else {
        NotePoll();
        r.Flags |= ZeroFlag;
      }
      break;
    default:
      break;
  }
}

const AtLoad reset(PhaseDevices, [] {
  PokeW(BiosDataSeg, Head, BufferStart);
  PokeW(BiosDataSeg, Tail, BufferStart);
  SetIntVec(0x16, Int16);
});
}  // namespace

bool KeyBufferHasRoom() { return Next(PeekW(BiosDataSeg, Tail)) != PeekW(BiosDataSeg, Head); }

bool StoreKey(uint8_t character, uint8_t scanCode) {
  uint16_t tail = PeekW(BiosDataSeg, Tail);
  // One of the 16 slots stays free, so 15 keys fit: filling it would make tail equal head, which
  // reads as empty.
  if (Next(tail) == PeekW(BiosDataSeg, Head)) return false;
  PokeW(BiosDataSeg, tail, uint16_t(scanCode << 8 | character));
  PokeW(BiosDataSeg, Tail, Next(tail));
  NoteActivity();
  return true;
}

}  // namespace pc
