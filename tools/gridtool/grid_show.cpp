/*
 * Paints the grid's blocks into a character array, then turns that array into framed text, row by
 * row.
 */
#include "tools/gridtool/grid_show.h"

namespace gridtool {

std::string DrawGrid(const GridRecord& g) {
  // Indexed [column][row] from 1, as blocks are placed; index 0 is never printed.
  char cell[BoardSize + 1][BoardSize + 1];
  for (auto& column : cell)
    for (char& c : column) c = '.';
  for (int k = 1; k <= BlockCount; ++k) {
    const BlockRecord& b = g.Blocks[k - 1];
    if (!b.Column) continue;
    for (int o = 0; o < BlockLength(k); ++o) {
      int c = b.Vertical ? b.Column : b.Column + o;
      int r = b.Vertical ? b.Row + o : b.Row;
      if (c < 1 || c > BoardSize || r < 1 || r > BoardSize) continue;
      // A second block on a cell leaves "*", and a third keeps it.
      cell[c][r] = cell[c][r] == '.' ? BlockLetter(k) : '*';
    }
  }
  std::string out = "    1 2 3 4 5 6\n  +-------------+\n";
  for (int r = 1; r <= BoardSize; ++r) {
    out += std::to_string(r) + " |";
    for (int c = 1; c <= BoardSize; ++c) {
      out += ' ';
      out += cell[c][r];
    }
    out += r == OpeningRow ? "  <- opening\n" : " |\n";
  }
  out += "  +-------------+\n";
  return out;
}

}  // namespace gridtool
