#include "sim/screen.h"

#include "pc/bios/cp437.h"
#include "pc/bios/video.h"
#include "pc/cpu/memory.h"

namespace sim {

Cell ScreenCell(int column, int row) {
  if (column < 1 || column > pc::TextColumns || row < 1 || row > pc::TextRows) return {0, 0};
  // Two bytes a cell, character first: with 80 columns, column 3 of row 2 is at (80 + 2) * 2 =
  // 164.
  uint32_t a = pc::Linear(pc::TextSegment(), uint16_t(((row - 1) * pc::TextColumns + column - 1) * 2));
  return {pc::Memory[a], pc::Memory[a + 1]};
}

uint8_t ScreenAttribute(int column, int row) { return ScreenCell(column, row).Attribute; }

std::string ScreenText(int row, int column, int length) {
  std::string s;
  int last = length < 0 ? pc::TextColumns : column + length - 1;
  for (int c = column; c <= last && c <= pc::TextColumns; ++c) s += char(ScreenCell(c, row).Character);
  return s;
}

std::string ScreenLine(int row) {
  std::string s = ScreenText(row);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

std::string ScreenDump() {
  std::string out;
  for (int r = 1; r <= pc::TextRows; ++r) {
    for (char c : ScreenLine(r)) {
      char u[4];
      out.append(u, size_t(pc::Cp437ToUtf8(uint8_t(c), u)));
    }
    out += '\n';
  }
  return out;
}

// pc counts the cursor from 0.
int ScreenCursorColumn() { return pc::CursorColumn() + 1; }
int ScreenCursorRow() { return pc::CursorRow() + 1; }
bool ScreenCursorVisible() { return pc::CursorShown(); }

}  // namespace sim
