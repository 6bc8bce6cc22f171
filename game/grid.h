// The grid file's record and the board: one grid being played (updated in place by moves) and
// the 6 x 6 board of block numbers kept in step with it.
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
  uint8_t Column;    // 1-6; 0 = the block is not in this grid
  uint8_t Row;       // 1-6
  uint8_t Vertical;  // 0 = slides left and right; anything else = up and down
};

// A record of GRID.DAT, byte for byte.
struct GridRecord {
  BlockRecord Blocks[BlockCount];  // blocks 1 to 16 in order
  uint8_t ExpertMoves;
  uint8_t Level;  // 1-4
  uint8_t Rest[89];
};
static_assert(sizeof(BlockRecord) == 3 && sizeof(GridRecord) == 139, "the file's record layout");

constexpr int GridRecordSize = sizeof(GridRecord);

// Cells indexed [column - 1][row - 1]; each holds the number of the block on it, 0 when empty.
struct BoardCells {
  uint8_t Cells[BoardSize][BoardSize];
};

extern GridRecord Grid;
extern BoardCells Board;

// Block k (1-16) of the grid.
inline BlockRecord& Block(int k) { return Grid.Blocks[k - 1]; }
inline int BlockLength(int k) { return k > 12 ? 3 : 2; }
inline char BlockLetter(int k) { return char(64 + k); }
// The block on board cell (c, r), 0 when empty. Places off the board are never stored: they
// read as taken (255), so no block can slide onto them.
uint8_t BoardCell(int c, int r);
// Stores k on board cell (c, r); does nothing for a place off the board.
void SetBoardCell(int c, int r, uint8_t k);

void ResetBoard();
void LoadGrid(uint16_t n);
void PlaceBlock(int k);
void PlaceAllBlocks();
pc::CountedString<16> BlockLetters();

}  // namespace game
