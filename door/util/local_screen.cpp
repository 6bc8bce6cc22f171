/*
 * Works on the local text screen by three routes: bytes in video memory, BIOS interrupts and the
 * console runtime. Cell access starts from VideoSegment, which has to suit the adapter;
 * FindVideoSegment works the value out but leaves storing it to the caller. PutCell asks CellsShow
 * first, so an unchanged cell is only read. SetCursorVisible depends on NormalCursorShape, which
 * stays 0 until a caller stores the real shape.
 */
#include "door/util/local_screen.h"

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/devices/speaker.h"
#include "pc/dos/dos_clock.h"
#include "pc/machine/load.h"
#include "pc/runtime/console.h"

namespace door {

uint16_t VideoSegment = 0xB800;
uint16_t NormalCursorShape = 0;
bool CursorVisible = true;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  VideoSegment = 0xB800;
  NormalCursorShape = 0;
  CursorVisible = true;
});
}  // namespace

bool IsMonochrome() {
  pc::Registers r;
  pc::Intr(0x11, r);
  // Bits 4 and 5 of the BIOS equipment word give the initial video mode; both set means
  // monochrome.
  return (r.AX & 0x30) == 0x30;
}

uint16_t FindVideoSegment() { return IsMonochrome() ? 0xB000 : 0xB800; }

namespace {
// Two bytes a cell, 80 cells a row, counted from 1: column 80, row 25 gives (24 * 80 + 79) * 2 =
// 3998. Nothing checks the range, and a 0 would land on a wrong cell.
uint16_t CellOffset(uint8_t column, uint8_t row) { return uint16_t(((row - 1) * 80 + (column - 1)) * 2); }
uint8_t CellAttribute(uint8_t foreground, uint8_t background) { return uint8_t(background * 16 + foreground); }
}  // namespace

bool CellsShow(uint8_t column, uint8_t row, std::string_view text, uint8_t foreground, uint8_t background) {
  // Video memory holds no tick counter: read straight from it.
  const uint8_t* cell = &pc::Memory[pc::Linear(VideoSegment, CellOffset(column, row))];
  uint8_t attribute = CellAttribute(foreground, background);
  // Runs on into the next row when the text passes column 80. An empty text counts as shown.
  for (char c : text) {
    if (cell[0] != uint8_t(c) || cell[1] != attribute) return false;
    cell += 2;
  }
  return true;
}

void PutCell(uint8_t column, uint8_t row, char character, uint8_t foreground, uint8_t background) {
  // The status line's clock writes its cells on every refresh; only a change is activity, so
  // that a door waiting for a key stays idle.
  if (CellsShow(column, row, std::string_view(&character, 1), foreground, background)) return;
  uint16_t offset = CellOffset(column, row);
  pc::PokeB(VideoSegment, offset, uint8_t(character));
  pc::PokeB(VideoSegment, uint16_t(offset + 1), CellAttribute(foreground, background));
  pc::NoteActivity();
}

void GetCursorShape(uint16_t& shape) {
  pc::Registers r;
  r.SetAH(0x03);
  r.SetBH(0);
  pc::Intr(0x10, r);
  shape = r.CX;
}

void SetCursorShape(uint16_t shape) {
  pc::Registers r;
  r.SetAH(0x01);
  r.CX = shape;
  pc::Intr(0x10, r);
}

void SetCursorVisible(bool visible) {
  if (visible == CursorVisible) return;
  CursorVisible = visible;
  // FFFFh sets the BIOS's cursor-off bit in the start line. The early return above means a shape
  // set elsewhere is not put right by asking for the same state again.
  SetCursorShape(visible ? NormalCursorShape : 0xFFFF);
}

void GetBorderColour(uint8_t& colour) {
  pc::Registers r;
  r.AX = 0x1008;
  pc::Intr(0x10, r);
  colour = r.BH();
}

void SetBorderColour(uint8_t colour) {
  pc::Registers r;
  r.AX = 0x1001;
  r.SetBH(colour);
  pc::Intr(0x10, r);
}

void SplitAttribute(uint8_t attribute, uint8_t& foreground, uint8_t& background) {
  uint8_t blink = (attribute & 0x80) ? 128 : 0;
  // Blink stays with the foreground, so background * 16 + foreground rebuilds the byte: 9Eh splits
  // into 142 and 1, and 16 + 142 is 9Eh again.
  foreground = uint8_t((attribute & 0x0F) + blink);
  background = uint8_t((attribute & 0x70) >> 4);
}

void GetCursorXY(uint8_t& column, uint8_t& row) {
  column = uint8_t(pc::WhereX());
  row = uint8_t(pc::WhereY());
}

void Beep() {
  pc::Sound(220);
  pc::Delay(200);
  pc::NoSound();
}

void ClearWindow() { pc::ClrScr(); }

void SetTextWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) { pc::Window(left, top, right, bottom); }
uint16_t ConsoleTextMode() { return pc::LastMode; }
void SetConsoleTextMode(uint16_t mode) { pc::TextMode(mode); }
bool ConsoleDirectVideo() { return pc::DirectVideo; }
void SetConsoleDirectVideo(bool on) { pc::DirectVideo = on; }

}  // namespace door
