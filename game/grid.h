// The grid file's record and the board: one grid being played (updated in place by moves) and
// the 6 x 6 board of block numbers kept in step with it.
#pragma once
#include <cstdint>

#include "game/records.h"
#include "pc/runtime/counted_string.h"

namespace game {

// Cells indexed [column - 1][row - 1]; each holds the number of the block on it, 0 when empty.
struct BoardCells {
  uint8_t Cells[BoardSize][BoardSize];
};

extern GridRecord Grid;
extern BoardCells Board;

// Block k (1-16) of the grid.
inline BlockRecord& Block(int k) { return Grid.Blocks[k - 1]; }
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
