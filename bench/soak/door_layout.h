// The door's directory of a soak, as a BBS of many nodes has it: one GRID.DAT, PLAYER.DAT and
// SLX.LOG in ROOT/PUZ (laid out by scripts/make-demo, with more players added), and a directory
// of each node beside them, ROOT/PUZ/SLXNODE<n>, as the launcher makes them. The BBS's own
// files (drop files, the programs' stderr) are under ROOT/BBS/NODE<n>.
#pragma once
#include <string>
#include <vector>

#include "bench/soak/settings.h"

namespace soak {

// One move of a grid's solution: the block's letter and how far it slides (+ right or down).
struct Move {
  char Letter;
  int Cells;
  bool Vertical;
};

struct GridFacts {
  int Level = 1;
  std::vector<Move> Solution;
};

struct PlayerFacts {
  std::string Name;
  int Speed;   // the player's speed class, 1-4
  int Record;  // in PLAYER.DAT
};

struct DoorFacts {
  std::string Root;  // the run's directory (drive D: of direct calls)
  std::string Door;  // ROOT/PUZ
  std::vector<GridFacts> Grids;  // the grids an ordinary caller plays: [0] is grid 1
  std::vector<PlayerFacts> Players;
  std::string Stranger = "Walk In Stranger";  // a name without a record
  std::string GridBytes, PlayerBytes;          // the game files as laid out
};

// Makes the run's directory under /tmp (short names: every component is a DOS name) and the
// door's files in it; false with the reason.
bool LayOutDoor(const Settings& s, DoorFacts& d, std::string& error);

std::string NodeDir(const DoorFacts& d, int node);  // ROOT/PUZ/SLXNODE<n>, made
std::string BbsDir(const DoorFacts& d, int node);   // ROOT/BBS/NODE<n>, made

// The grid's seconds for a player as the program gives them (300 less 30 for each step of
// speed class and level).
int GridSeconds(int speed, int level);

std::string ReadWhole(const std::string& path);
bool WriteWhole(const std::string& path, const std::string& bytes);

}  // namespace soak
