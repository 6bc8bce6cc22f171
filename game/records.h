// The parent door's two files, record by record and byte for byte, as the program and the grid
// tool both read and write them: GRID.DAT (one 139-byte record per grid, record 0 never read)
// and PLAYER.DAT (one 60-byte record per player, no header); and the names of the levels.
#pragma once
#include <cstdint>

#include "pc/runtime/counted_string.h"

namespace game {

constexpr int BoardSize = 6;
constexpr int BlockCount = 16;
constexpr uint8_t RedBlock = 12;  // "L", the block that leaves through the opening
constexpr uint8_t OpeningRow = 3;

// One block of a grid: where its first (leftmost or topmost) cell lies, and its axis.
struct BlockRecord {
  uint8_t Column = 0;    // 1-6; 0 = the block is not in this grid
  uint8_t Row = 0;       // 1-6
  uint8_t Vertical = 0;  // 0 = slides left and right; anything else = up and down
};

// A record of GRID.DAT.
struct GridRecord {
  BlockRecord Blocks[BlockCount];  // blocks 1 to 16 in order: block k at Blocks[k - 1]
  uint8_t ExpertMoves = 0;
  uint8_t Level = 0;      // 1-4
  uint8_t Rest[89] = {};  // unused by the program, kept as found
};
static_assert(sizeof(BlockRecord) == 3 && sizeof(GridRecord) == 139, "the grid file's record layout");

constexpr int GridRecordSize = sizeof(GridRecord);

inline int BlockLength(int k) { return k > 12 ? 3 : 2; }
inline char BlockLetter(int k) { return char(64 + k); }

// A record of PLAYER.DAT.
struct PlayerRecord {
  pc::CountedString<44> PlayerName;  // count 0: no player; kept in the parent door's encoding
  uint8_t SpeedClass = 0;            // 1..4, the row of the time limits
  uint8_t GridReached = 0;           // grids 1 .. GridReached - 1 are completed
  uint8_t TotalMoves[4] = {};        // the parent door's count, little-endian; not used here
  uint8_t Rest[9] = {};
};
static_assert(sizeof(PlayerRecord) == 60, "the player file's record layout");

constexpr uint16_t PlayerRecordSize = sizeof(PlayerRecord);
constexpr int MaxPlayerName = decltype(PlayerRecord::PlayerName)::Capacity();

// The name of a grid's level as the panel shows it.
constexpr const char* LevelName(int level) {
  switch (level) {
    case 1: return "Beginner";
    case 2: return "Intermediate";
    case 3: return "Advanced";
    case 4: return "Expert";
    default: return "Undefined";
  }
}

}  // namespace game
