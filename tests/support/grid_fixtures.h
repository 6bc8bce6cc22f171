// Grid and player files for the game's tests, written from the records' layouts.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/grid.h"

namespace fixture {

struct Placed {
  char Letter;
  int Column, Row;
  bool Vertical;
};

inline game::GridRecord MakeGrid(std::initializer_list<Placed> blocks, int expertMoves, int level) {
  game::GridRecord g;
  for (const Placed& p : blocks)
    g.Blocks[p.Letter - 'A'] = {uint8_t(p.Column), uint8_t(p.Row), uint8_t(p.Vertical ? 1 : 0)};
  g.ExpertMoves = uint8_t(expertMoves);
  g.Level = uint8_t(level);
  return g;
}

// GRID.DAT: record 0 is never read and left as zeros; grid n is record n.
inline std::string GridFile(const std::vector<game::GridRecord>& grids) {
  std::string bytes(sizeof(game::GridRecord), '\0');
  for (const game::GridRecord& g : grids) bytes.append(reinterpret_cast<const char*>(&g), sizeof g);
  return bytes;
}

// One 60-byte record of PLAYER.DAT.
inline std::string PlayerRecord(const std::string& name, int speedClass, int gridReached) {
  std::string r(60, '\0');
  r[0] = char(name.size());
  r.replace(1, name.size(), name);
  r[45] = char(speedClass);
  r[46] = char(gridReached);
  return r;
}

// A small grid solved in three moves: A up one, M down three, L out through the opening.
//   row 1: B B . . . M
//   row 2: . . . A . M
//   row 3: L L . A . M
inline game::GridRecord ThreeMoveGrid(int level = 1) {
  return MakeGrid({{'A', 4, 2, true}, {'B', 1, 1, false}, {'L', 1, 3, false}, {'M', 6, 1, true}}, 3, level);
}

}  // namespace fixture
