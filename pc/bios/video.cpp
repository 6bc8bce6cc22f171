#include "pc/bios/video.h"

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

// A program that changes what the screen shows is not idle (NoteActivity); moving the cursor or
// changing its shape is not such a change: the status line's clock hides and shows the cursor
// on every refresh while the door waits for a key.

namespace {
// The attribute controller's registers that the BIOS data area does not mirror.
struct Adapter {
  uint8_t Border = 0;
  bool Blink = true;
};
Adapter Vga;
FarPtr Int10Entry = 0;  // where interrupt 10h leads while nobody has hooked it

uint8_t Bda(uint16_t field) { return Memory[Linear(BiosDataSeg, field)]; }
void SetBda(uint16_t field, uint8_t v) { Memory[Linear(BiosDataSeg, field)] = v; }

uint32_t CellLinear(int column, int row) {
  return Linear(TextSegment(), uint16_t((row * TextColumns + column) * 2));
}

void FillRow(int row, int left, int right, uint8_t attribute) {
  for (int c = left; c <= right; ++c) {
    uint32_t a = CellLinear(c, row);
    Memory[a] = ' ';
    Memory[a + 1] = attribute;
  }
}

void CopyRow(int from, int to, int left, int right) {
  for (int c = left; c <= right; ++c) {
    uint32_t s = CellLinear(c, from), d = CellLinear(c, to);
    Memory[d] = Memory[s];
    Memory[d + 1] = Memory[s + 1];
  }
}

// Function 06h/07h: scrolls a window up or down; 0 lines (or more than it has) blanks it.
void Scroll(bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  if (right >= TextColumns) right = TextColumns - 1;
  if (bottom >= TextRows) bottom = TextRows - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  if (up) {
    for (int r = top; r + lines <= bottom; ++r) CopyRow(r + lines, r, left, right);
    for (int r = bottom - lines + 1; r <= bottom; ++r) FillRow(r, left, right, attribute);
  } else {
    for (int r = bottom; r - lines >= top; --r) CopyRow(r - lines, r, left, right);
    for (int r = top; r < top + lines; ++r) FillRow(r, left, right, attribute);
  }
  NoteActivity();
}

void SetCursorPos(int page, int column, int row) {
  if (page < 0 || page > 7) return;
  SetBda(uint16_t(BdaCursorPos + page * 2), uint8_t(column));
  SetBda(uint16_t(BdaCursorPos + page * 2 + 1), uint8_t(row));
}

void SetMode(uint8_t al) {
  uint8_t mode = al & 0x7F;
  if (mode != ModeBw80 && mode != ModeCo80 && mode != ModeMono) return;  // text modes of 80 x 25 only
  SetBda(BdaVideoMode, mode);
  PokeW(BiosDataSeg, BdaVideoColumns, TextColumns);
  PokeW(BiosDataSeg, BdaPageSize, 0x1000);
  for (int p = 0; p < 8; ++p) SetCursorPos(p, 0, 0);
  PokeW(BiosDataSeg, BdaCursorShape, mode == ModeMono ? MonoCursorShape : ColourCursorShape);
  SetBda(BdaActivePage, 0);
  PokeW(BiosDataSeg, BdaCrtcPort, mode == ModeMono ? 0x3B4 : 0x3D4);
  SetBda(BdaVideoRows, TextRows - 1);
  Vga.Blink = true;
  if (!(al & 0x80))
    for (int r = 0; r < TextRows; ++r) FillRow(r, 0, TextColumns - 1, 0x07);
  NoteActivity();
}

// Function 0Eh: writes at the cursor as a terminal would; a new line at the bottom takes
// the attribute of the cell the cursor is on.
void Teletype(uint8_t ch) {
  int page = Bda(BdaActivePage);
  int col = CursorColumn(), row = CursorRow();
  switch (ch) {
    case 7:
      if (CurrentHost) CurrentHost->Beep(896, 250);
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 10:
      ++row;
      break;
    case 13:
      col = 0;
      break;
    default:
      Memory[CellLinear(col, row)] = ch;
      if (++col >= TextColumns) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= TextRows) {
    row = TextRows - 1;
    Scroll(true, 1, Memory[CellLinear(col, row) + 1], 0, 0, TextRows - 1, TextColumns - 1);
  }
  SetCursorPos(page, col, row);
}

// Functions 09h/0Ah: count cells from the cursor on, the cursor does not move.
void WriteCells(uint8_t ch, uint8_t attribute, bool withAttribute, int count) {
  int cell = CursorRow() * TextColumns + CursorColumn();
  for (; count > 0 && cell < TextColumns * TextRows; --count, ++cell) {
    uint32_t a = Linear(TextSegment(), uint16_t(cell * 2));
    Memory[a] = ch;
    if (withAttribute) Memory[a + 1] = attribute;
  }
  NoteActivity();
}

void Int10(Registers& r) {
  switch (r.AH()) {
    case 0x00: SetMode(r.AL()); break;
    case 0x01: PokeW(BiosDataSeg, BdaCursorShape, r.CX); break;
    case 0x02: SetCursorPos(r.BH(), r.DL(), r.DH()); break;
    case 0x03:
      r.CX = PeekW(BiosDataSeg, BdaCursorShape);
      if (r.BH() < 8) r.DX = PeekW(BiosDataSeg, uint16_t(BdaCursorPos + r.BH() * 2));
      break;
    case 0x05:
      if (r.AL() < 8) SetBda(BdaActivePage, r.AL());
      break;
    case 0x06:
    case 0x07:
      Scroll(r.AH() == 0x06, r.AL(), r.BH(), r.CH(), r.CL(), r.DH(), r.DL());
      break;
    case 0x08: {
      uint32_t a = CellLinear(CursorColumn(), CursorRow());
      r.AX = uint16_t(Memory[a + 1] << 8 | Memory[a]);
      break;
    }
    case 0x09: WriteCells(r.AL(), r.BL(), true, r.CX); break;
    case 0x0A: WriteCells(r.AL(), 0, false, r.CX); break;
    case 0x0E: Teletype(r.AL()); break;
    case 0x0F:
      r.SetAL(VideoMode());
      r.SetAH(uint8_t(TextColumns));
      r.SetBH(Bda(BdaActivePage));
      break;
    case 0x10:
      switch (r.AL()) {
        case 0x01: Vga.Border = r.BH(); break;
        case 0x03: Vga.Blink = r.BL() != 0; break;
        case 0x08: r.SetBH(Vga.Border); break;
        default: break;
      }
      break;
    default:
      break;
  }
}

void Int11(Registers& r) { r.AX = PeekW(BiosDataSeg, BdaEquipment); }

const AtLoad reset(PhaseDevices, [] {
  Vga = {};
  uint16_t equipment = PeekW(BiosDataSeg, BdaEquipment);
  PokeW(BiosDataSeg, BdaEquipment, uint16_t((equipment & ~EquipVideoMask) | EquipColour80 | 0x0001));
  Int10Entry = RegisterHandler(Int10);
  SetIntVec(0x10, Int10Entry);
  SetIntVec(0x11, Int11);
  SetMode(ModeCo80);
});
}  // namespace

void SetMonochromeAdapter(bool mono) {
  uint16_t equipment = PeekW(BiosDataSeg, BdaEquipment) & ~EquipVideoMask;
  PokeW(BiosDataSeg, BdaEquipment, uint16_t(equipment | (mono ? EquipMono : EquipColour80)));
  SetMode(mono ? ModeMono : ModeCo80);
}

// The vector read as a doubleword at 0000:0040 (what GetIntVec reads), without the call.
bool VideoBiosUnhooked() { return GetIntVec(0x10) == Int10Entry; }

uint16_t TextSegment() { return VideoMode() == ModeMono ? MonoTextSeg : ColourTextSeg; }
uint8_t VideoMode() { return Bda(BdaVideoMode); }
uint16_t CursorShape() { return PeekW(BiosDataSeg, BdaCursorShape); }
bool CursorShown() { return (CursorShape() & HiddenCursorShape) == 0; }
uint8_t BorderColour() { return Vga.Border; }
bool BlinkEnabled() { return Vga.Blink; }

}  // namespace pc
