#include "pc/runtime/console.h"

#include <cstring>

#include "pc/bios/video.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace pc {

uint8_t CurrentAttribute = 0x07;
bool DirectVideo = true;
uint16_t LastMode = ModeCo80;

namespace {
// The window, 0-based absolute columns and rows.
struct Frame {
  int Left = 0, Top = 0, Right = TextColumns - 1, Bottom = TextRows - 1;
};
Frame Win;
uint8_t PendingScan = 0;  // the scan code of an extended key whose 0 ReadKey has returned

// Whether the console writes video memory and the BIOS cursor itself. With DirectVideo off it
// goes through interrupt 10h; while that vector still leads to the video BIOS, the console's
// own writes leave the very cells and cursor the BIOS calls would (the same screen either
// way), so it saves the calls. A program that hooks interrupt 10h still gets every one.
bool WritesItself() { return DirectVideo || VideoBiosUnhooked(); }

void SetCursor(int column, int row, bool itself = WritesItself()) {
  if (itself) {
    Memory[Linear(BiosDataSeg, BdaCursorPos)] = uint8_t(column);
    Memory[Linear(BiosDataSeg, BdaCursorPos + 1)] = uint8_t(row);
    return;
  }
  Registers r;
  r.SetAH(0x02);
  r.SetBH(0);
  r.SetDL(uint8_t(column));
  r.SetDH(uint8_t(row));
  Intr(0x10, r);
}

// Blanks columns left..right of one row in the current attribute.
void Blank(int row, int left, int right, bool itself = WritesItself()) {
  if (left > right) return;
  if (itself) {
    // The row's cells are side by side in video memory, and the attribute is read once (a
    // store to memory could otherwise be taken for a change of it).
    uint8_t* cell = &Memory[Linear(TextSegment(), uint16_t((row * TextColumns + left) * 2))];
    const uint8_t attribute = CurrentAttribute;
    for (int c = left; c <= right; ++c, cell += 2) {
      cell[0] = ' ';
      cell[1] = attribute;
    }
    NoteActivity();
    return;
  }
  Registers r;
  r.SetAH(0x06);
  r.SetAL(0);
  r.SetBH(CurrentAttribute);
  r.SetCH(uint8_t(row));
  r.SetCL(uint8_t(left));
  r.SetDH(uint8_t(row));
  r.SetDL(uint8_t(right));
  Intr(0x10, r);
}

void ScrollWindowUp(bool itself) {
  if (itself) {
    // Each row's cells of the window are side by side in video memory: one move a row.
    const uint16_t seg = TextSegment();
    const size_t width = size_t(Win.Right - Win.Left + 1) * 2;
    for (int row = Win.Top; row < Win.Bottom; ++row) {
      uint32_t to = Linear(seg, uint16_t((row * TextColumns + Win.Left) * 2));
      std::memmove(&Memory[to], &Memory[to + TextColumns * 2], width);
    }
    Blank(Win.Bottom, Win.Left, Win.Right, true);
    return;
  }
  Registers r;
  r.SetAH(0x06);
  r.SetAL(1);
  r.SetBH(CurrentAttribute);
  r.SetCH(uint8_t(Win.Top));
  r.SetCL(uint8_t(Win.Left));
  r.SetDH(uint8_t(Win.Bottom));
  r.SetDL(uint8_t(Win.Right));
  Intr(0x10, r);
}

void PutAtCursor(uint8_t c, int column, int row, bool itself) {
  if (itself) {
    uint32_t a = Linear(TextSegment(), uint16_t((row * TextColumns + column) * 2));
    Memory[a] = c;
    Memory[a + 1] = CurrentAttribute;
    NoteActivity();
    return;
  }
  Registers r;
  r.SetAH(0x09);
  r.SetAL(c);
  r.SetBH(0);
  r.SetBL(CurrentAttribute);
  r.CX = 1;
  Intr(0x10, r);
}

void Beep(bool itself) {
  if (itself) {
    if (CurrentHost) CurrentHost->Beep(896, 250);
    return;
  }
  Registers r;
  r.SetAH(0x0E);
  r.SetAL(7);
  Intr(0x10, r);
}

// Keeps a cursor that stands outside the window (after the window moved) inside it.
void ClampedCursor(int& column, int& row) {
  column = CursorColumn();
  row = CursorRow();
  if (column < Win.Left) column = Win.Left;
  if (column > Win.Right) column = Win.Right;
  if (row < Win.Top) row = Win.Top;
  if (row > Win.Bottom) row = Win.Bottom;
}

// The console starts as the run time's start-up leaves it: the window is the whole screen
// and the attribute that of the cell under the cursor.
const AtLoad reset(PhaseDos, [] {
  Win = {};
  PendingScan = 0;
  DirectVideo = true;
  LastMode = VideoMode();
  CurrentAttribute =
      Memory[Linear(TextSegment(), uint16_t((CursorRow() * TextColumns + CursorColumn()) * 2 + 1))];
  ConsoleWrite = WriteString;
});
}  // namespace

void TextMode(uint16_t mode) {
  Registers r;
  r.SetAH(0x00);
  r.SetAL(uint8_t(mode));
  Intr(0x10, r);
  LastMode = VideoMode();
  Win = {};
  CurrentAttribute = 0x07;
}

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || left > right || top > bottom || right > TextColumns || bottom > TextRows)
    return;
  Win = {left - 1, top - 1, right - 1, bottom - 1};
  SetCursor(Win.Left, Win.Top);
}

int WindowLeft() { return Win.Left + 1; }
int WindowTop() { return Win.Top + 1; }
int WindowBottom() { return Win.Bottom + 1; }

void GotoXY(int column, int row) {
  if (column < 1 || row < 1) return;
  int c = Win.Left + column - 1, r = Win.Top + row - 1;
  if (c > Win.Right || r > Win.Bottom) return;
  SetCursor(c, r);
}

int WhereX() { return CursorColumn() - Win.Left + 1; }
int WhereY() { return CursorRow() - Win.Top + 1; }

void ClrEol() {
  int c, r;
  ClampedCursor(c, r);
  Blank(r, c, Win.Right);
}

void ClrScr() {
  for (int r = Win.Top; r <= Win.Bottom; ++r) Blank(r, Win.Left, Win.Right);
  SetCursor(Win.Left, Win.Top);
}

void WriteChar(uint8_t ch) {
  // Every character written is output, so the program is busy, not waiting (a run of
  // backspaces only moves the cursor, and between its tick reads it must not look idle).
  NoteActivity();
  int c, r;
  ClampedCursor(c, r);
  bool itself = WritesItself();  // asked once: a character is one step
  switch (ch) {
    case 7:
      Beep(itself);
      return;
    case 8:
      if (c > Win.Left) --c;
      break;
    case 10:
      ++r;
      break;
    case 13:
      c = Win.Left;
      break;
    default:
      if (!itself) SetCursor(c, r, false);  // the BIOS writes at its cursor
      PutAtCursor(ch, c, r, itself);
      if (++c > Win.Right) {
        c = Win.Left;
        ++r;
      }
      break;
  }
  if (r > Win.Bottom) {
    ScrollWindowUp(itself);
    r = Win.Bottom;
  }
  SetCursor(c, r, itself);
}

void WriteString(std::string_view text) {
  for (char ch : text) WriteChar(uint8_t(ch));
}

}  // namespace pc

namespace pc {

bool KeyPressed() {
  if (PendingScan) return true;
  Registers r;
  r.SetAH(0x01);
  r.Flags = ZeroFlag;  // no keyboard BIOS: no key
  Intr(0x16, r);
  return !(r.Flags & ZeroFlag);
}

uint8_t ReadKey() {
  if (PendingScan) {
    uint8_t scan = PendingScan;
    PendingScan = 0;
    return scan;
  }
  Registers r;
  r.SetAH(0x00);
  Intr(0x16, r);
  if (r.AL() == 0) PendingScan = r.AH();
  return r.AL();
}

}  // namespace pc
