// A grid played to its end as a caller plays it: the grid tool's optimal moves ("C +1", from
// gridtool solve) as the caller's keys, each the block's letter, the number keys that slide it
// (6 right and 4 left for a block that lies across, 2 down and 8 up for one that stands, its
// axis read off the tool's drawing of the grid, gridtool show) and Enter. The last move takes
// the red block out, which ends the grid: no Enter after it.
#pragma once
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace grid_keys {

// The keys of each move, from the tool's drawing of the grid and its solution; empty when
// either cannot be read.
inline std::vector<std::string> KeysOfMoves(const std::string& show, const std::string& solve) {
  // Rows of the drawing: "3 | L L O . . .  <- opening", the cells at columns 4, 6, ... 14.
  std::map<char, std::set<int>> rows;
  std::istringstream drawing(show);
  for (std::string line; std::getline(drawing, line);) {
    if (line.size() < 15 || line[0] < '1' || line[0] > '6' || line.compare(1, 3, " | ") != 0) continue;
    for (int cell = 0; cell < 6; ++cell) {
      const char c = line[size_t(4 + 2 * cell)];
      if (c >= 'A' && c <= 'P') rows[c].insert(line[0] - '0');
    }
  }
  std::vector<std::string> keys;
  std::istringstream moves(solve);
  char block;
  int delta;
  while (moves >> block >> delta) {
    if (!rows.count(block) || delta == 0) return {};
    const bool stands = rows[block].size() > 1;
    const char key = stands ? (delta > 0 ? '2' : '8') : (delta > 0 ? '6' : '4');
    keys.push_back(std::string(1, char(block + 'a' - 'A')) + std::string(size_t(std::abs(delta)), key) + "\r");
  }
  if (keys.empty()) return {};
  keys.back().pop_back();
  return keys;
}

// The keys of grid n of a grid file, by the grid tool given (a path to it).
inline std::vector<std::string> KeysOfGrid(const std::string& tool, const std::string& file, int n) {
  const std::string args = " '" + file + "' " + std::to_string(n);
  return KeysOfMoves(support::Shell("'" + tool + "' show" + args), support::Shell("'" + tool + "' solve" + args));
}

}  // namespace grid_keys
