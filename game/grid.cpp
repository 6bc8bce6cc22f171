/*
 * Keeps the grid record and the board of block numbers that follows from it. ResetBoard empties
 * both, LoadGrid fills the record from the file, and PlaceBlock writes a block's number into its
 * cells. PlaceAllBlocks does not clear old cells, so a new grid needs ResetBoard first.
 */
#include "game/grid.h"

#include <cstring>

#include "door/util/files.h"
#include "game/game_state.h"
#include "game/record_read.h"
#include "pc/machine/load.h"

namespace game {

using namespace door;

GridRecord Grid;
BoardCells Board;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  Grid = GridRecord{};
  std::memset(&Board, 0, sizeof Board);
});

bool OnBoard(int c, int r) { return c >= 1 && c <= BoardSize && r >= 1 && r <= BoardSize; }
}  // namespace

uint8_t BoardCell(int c, int r) { return OnBoard(c, r) ? Board.Cells[c - 1][r - 1] : 255; }

void SetBoardCell(int c, int r, uint8_t k) {
  if (OnBoard(c, r)) Board.Cells[c - 1][r - 1] = k;
}

void ResetBoard() {
  std::memset(&Board, 0, sizeof Board);
  for (BlockRecord& b : Grid.Blocks) b = BlockRecord{};
  Grid.ExpertMoves = 0;
  Grid.Level = 0;
  Game.MoveCount = 0;
}

void LoadGrid(uint16_t n) {
  // Without the file the record stays as it was; after ResetBoard that means no blocks.
  if (!FileExists(Game.GridFileName)) return;
  ReadRecord(Game.GridFileName, GridRecordSize, n, &Grid);
}

// Block 13 at column 2, row 4, not vertical, fills cells (2, 4), (3, 4) and (4, 4).
void PlaceBlock(int k) {
  const BlockRecord& b = Block(k);
  if (b.Column == 0) return;
  // A broken grid may put cells beyond the board; SetBoardCell drops them.
  for (int i = 0; i < BlockLength(k); ++i) {
    if (b.Vertical) SetBoardCell(b.Column, b.Row + i, uint8_t(k));
    else SetBoardCell(b.Column + i, b.Row, uint8_t(k));
  }
}

void PlaceAllBlocks() {
  LoadGrid(Game.GridNumber);
  for (int k = 1; k <= BlockCount; ++k) PlaceBlock(k);
}

pc::CountedString<16> BlockLetters() {
  pc::CountedString<16> letters;
  for (int k = 1; k <= BlockCount; ++k)
    if (Block(k).Column != 0 && Block(k).Row != 0) letters += BlockLetter(k);
  return letters;
}

}  // namespace game
