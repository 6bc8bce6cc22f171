// Grid records of any content, loaded from the grid file, placed on the board, moved and drawn,
// either step by step or through the play loop's keys. The board is never written outside
// its 6 x 6 cells and holds only block numbers. For a grid that keeps the rules (blocks inside
// the board, no overlaps, the red block horizontal in the opening's row) the board always
// agrees with the blocks, no block leaves the board but the red one through the opening, and
// the screen shows each block where it is, with its letter and colour, and the frame whole.
//
// Input: the grid record (139 bytes), flags (bit 0: make the grid keep the rules, bit 1: play
// through the play loop's keys, bit 2: ask for a grid beyond the file's end), then the steps
// (two bytes each: block, direction) or the keys (see fuzz::Machine::SetKeys).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/io/routing.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "fuzz/fuzz_machine.h"
#include "game/display.h"
#include "game/game_state.h"
#include "game/grid.h"
#include "game/moves.h"
#include "game/play.h"
#include "game/player_file.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"

using door::ClearScreen;
using door::DoorStartup;
using door::PortLayerStartup;
using door::SetLocalMode;
using door::UtilityStartup;
using game::Block;
using game::BlockColour;
using game::BlockCount;
using game::BlockLength;
using game::BlockLetter;
using game::BlockRecord;
using game::BoardCell;
using game::DrawBoard;
using game::Game;
using game::Grid;
using game::GridRecord;
using game::OpeningRow;
using game::PlaceAllBlocks;
using game::PlayGrid;
using game::Player;
using game::RedBlock;
using game::ResetBoard;
using game::StepBlock;
using game::StepDown;
using game::StepLeft;
using game::StepRight;
using game::StepUp;

namespace {

GridRecord Record;
bool Lawful = false, Keys = false, BeyondEnd = false;
const uint8_t* Steps = nullptr;
size_t StepBytes = 0;
bool Finished = false;

uint8_t ScreenChar(int x, int y) { return pc::Memory[0xB8000 + ((y - 1) * 80 + x - 1) * 2]; }
uint8_t ScreenAttr(int x, int y) { return pc::Memory[0xB8000 + ((y - 1) * 80 + x - 1) * 2 + 1]; }

// Drops what breaks the rules: blocks off the board, overlapping an earlier one, a red block
// not horizontal in row 3.
void MakeLawful(GridRecord& g) {
  uint8_t taken[7][7] = {};
  for (int k = 1; k <= BlockCount; ++k) {
    BlockRecord& b = g.Blocks[k - 1];
    if (b.Column == 0) continue;
    if (k == RedBlock) b.Row = OpeningRow, b.Vertical = 0;
    int len = BlockLength(k);
    bool fits = b.Column >= 1 && b.Row >= 1 && (b.Vertical ? b.Column <= 6 && b.Row + len - 1 <= 6 : b.Row <= 6 && b.Column + len - 1 <= 6);
    for (int i = 0; fits && i < len; ++i) fits = !taken[b.Vertical ? b.Column : b.Column + i][b.Vertical ? b.Row + i : b.Row];
    if (!fits) {
      b = BlockRecord{};
      continue;
    }
    for (int i = 0; i < len; ++i) taken[b.Vertical ? b.Column : b.Column + i][b.Vertical ? b.Row + i : b.Row] = uint8_t(k);
  }
}

void CheckBoard() {
  for (int c = 1; c <= 6; ++c)
    for (int r = 1; r <= 6; ++r) FUZZ_CHECK(BoardCell(c, r) <= BlockCount);
  if (!Lawful) return;
  uint8_t expected[7][7] = {};
  for (int k = 1; k <= BlockCount; ++k) {
    const BlockRecord& b = Block(k);
    if (b.Column == 0) continue;
    if (k == RedBlock) {
      FUZZ_CHECK(b.Row == OpeningRow && b.Vertical == 0 && b.Column <= 7);
    } else {
      FUZZ_CHECK(b.Column >= 1 && b.Row >= 1);
      FUZZ_CHECK(b.Vertical ? b.Column <= 6 && b.Row + BlockLength(k) - 1 <= 6 : b.Row <= 6 && b.Column + BlockLength(k) - 1 <= 6);
    }
    for (int i = 0; i < BlockLength(k); ++i) {
      int c = b.Vertical ? b.Column : b.Column + i, r = b.Vertical ? b.Row + i : b.Row;
      if (c > 6) continue;  // the red block on its way out
      FUZZ_CHECK(expected[c][r] == 0);  // no overlap
      expected[c][r] = uint8_t(k);
    }
  }
  for (int c = 1; c <= 6; ++c)
    for (int r = 1; r <= 6; ++r) FUZZ_CHECK(BoardCell(c, r) == expected[c][r]);
}

// The board's picture: each cell shows its block, an empty cell shows nothing.
void CheckPicture() {
  for (int c = 1; c <= 6; ++c)
    for (int r = 1; r <= 6; ++r) {
      int k = BoardCell(c, r);
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
          int x = 3 * c - 1 + dx, y = 3 * r - 1 + dy;
          uint8_t ch = ScreenChar(x, y), attr = ScreenAttr(x, y);
          if (k == 0) {
            FUZZ_CHECK(ch == ' ' || (ch == 0xDB && (attr & 0x7F) == 0));
            continue;
          }
          const BlockRecord& b = Block(k);
          bool letter = c == b.Column && r == b.Row && dx == 1 && dy == 1;
          FUZZ_CHECK(ch == (letter ? uint8_t(BlockLetter(k)) : 0xB1));
          FUZZ_CHECK((attr & 0x0F) == BlockColour(k));
        }
    }
  // The frame, open beside row 3 (where the red block may be drawn on its way out).
  for (int i = 2; i <= 19; ++i) {
    FUZZ_CHECK(ScreenChar(i, 1) == 0xCD && ScreenChar(i, 20) == 0xCD && ScreenChar(1, i) == 0xBA);
    if (i < 7 || i > 11) FUZZ_CHECK(ScreenChar(20, i) == 0xBA);
  }
  FUZZ_CHECK(ScreenChar(1, 1) == 0xC9 && ScreenChar(20, 1) == 0xBB && ScreenChar(1, 20) == 0xC8 && ScreenChar(20, 20) == 0xBC);
}


void Entry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  pc::Window(1, 1, 80, 24);
  SetLocalMode(true);
  Game.GridFileName = "D:\\GRID.DAT";
  Game.GridNumber = BeyondEnd ? 2 : 1;
  if (Keys) {
    Player.PlayerName = "Fuzz";
    Player.SpeedClass = 1;
    PlayGrid();
    CheckBoard();
  } else {
    ClearScreen();
    ResetBoard();
    PlaceAllBlocks();
    FUZZ_CHECK(std::memcmp(&Grid, &Record, sizeof Grid) == 0);
    CheckBoard();
    DrawBoard();
    if (Lawful) CheckPicture();
    for (size_t i = 0; i + 1 < StepBytes; i += 2) {
      int k = 1 + Steps[i] % BlockCount;
      if (Block(k).Column == 0) continue;
      int8_t d = Block(k).Vertical ? (Steps[i + 1] & 1 ? StepDown : StepUp) : (Steps[i + 1] & 1 ? StepRight : StepLeft);
      BlockRecord before = Block(k);
      StepBlock(k, d);
      const BlockRecord& after = Block(k);
      FUZZ_CHECK(std::abs(after.Column - before.Column) + std::abs(after.Row - before.Row) <= 1);
      CheckBoard();
      if (Lawful) CheckPicture();
      int x = pc::WhereX(), y = pc::WhereY();
      FUZZ_CHECK(x >= 1 && x <= 80 && y >= 1 && y <= 24);
    }
  }
  Finished = true;
  pc::Halt(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(&Record, 0, sizeof Record);
  std::memcpy(&Record, data, std::min(size, sizeof Record));
  size_t at = std::min(size, sizeof Record);
  uint8_t flags = at < size ? data[at++] : 0;
  Lawful = flags & 1;
  Keys = flags & 2;
  BeyondEnd = flags & 4;
  if (Lawful) MakeLawful(Record);
  Steps = data + at;
  StepBytes = size - at;
  Finished = false;

  fuzz::Machine m;
  uint8_t file[2 * sizeof(GridRecord)] = {};
  std::memcpy(file + sizeof(GridRecord), &Record, sizeof Record);
  fuzz::WriteScratch("GRID.DAT", file, sizeof file);
  if (Keys) m.SetOnKeyCheck(CheckBoard);
  if (Keys) m.SetKeys(std::string_view(reinterpret_cast<const char*>(Steps), StepBytes));
  int code = m.Run(Entry);
  if (BeyondEnd) {
    FUZZ_CHECK(code == 100 && !Finished);  // reading past the end is I/O error 100
  } else if (!Keys) {
    FUZZ_CHECK(code == 0 && Finished);
  }
  return 0;
}
