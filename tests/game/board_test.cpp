/*
 * Runs the board, move, time limit and grid file rules inside a door program on a simulated
 * machine and checks what each run leaves behind. A test starts the program with a lambda that
 * sets up a grid, usually through PutOnBoard, acts on it and copies the results out. Those lambdas
 * capture nothing, so results travel through variables at namespace scope, function statics or the
 * game's own Grid and Game, and the expectations come after Start has returned. The step cases are
 * a table driven by one test, with boards compared as text pictures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game_state.h"
#include "game/grid.h"
#include "game/moves.h"
#include "game/play.h"
#include "sim/dos_setup.h"
#include "tests/support/grid_fixtures.h"
#include "tests/support/in_door.h"

using game::Block;
using game::BlockCount;
using game::BlockLetter;
using game::BlockLetters;
using game::BoardCell;
using game::BoardSize;
using game::Game;
using game::Grid;
using game::GridRecord;
using game::LoadGrid;
using game::PlaceBlock;
using game::RedBlock;
using game::RedBlockOut;
using game::ResetBoard;
using game::StepBlock;
using game::StepDown;
using game::StepLeft;
using game::StepRight;
using game::StepUp;
using game::TimeLimitTable;

namespace {

using fixture::MakeGrid;

// Puts a grid on the board as a start would, without the file.
void PutOnBoard(const GridRecord& g) {
  // The reset has to come first: it clears Grid as well as the board, so after the assignment it
  // would wipe the grid just set.
  ResetBoard();
  Grid = g;
  // Block numbers without a place in the grid go through PlaceBlock too and leave no cells behind.
  for (int k = 1; k <= BlockCount; ++k) PlaceBlock(k);
}

std::string BoardPicture() {
  std::string s;
  for (int r = 1; r <= BoardSize; ++r) {
    for (int c = 1; c <= BoardSize; ++c) {
      // BoardCell takes the column first and gives the number of the block on that cell, 0 for an
      // empty one. Rows are the outer loop so that the text reads like the board, seven characters
      // a row with the line end.
      uint8_t k = BoardCell(c, r);
      s += k == 0 ? '.' : BlockLetter(k);
    }
    s += '\n';
  }
  return s;
}

// Every test body runs inside the program; the test checks what it left behind.
std::string picture;
pc::CountedString<16> letters;

// A block's column and row name its leftmost or topmost cell, and its length goes with its letter:
// C at (6,1) standing covers rows 1 and 2, P at (4,6) lying covers columns 4 to 6.
TEST(Board, BlocksCoverTheirCellsByLengthAndAxis) {
  in_door::Machine m;
  m.Start([] {
    PutOnBoard(MakeGrid({{'A', 1, 1, false}, {'C', 6, 1, true}, {'L', 2, 3, false}, {'M', 1, 4, true},
                    {'P', 4, 6, false}, {'N', 5, 5, false}},  // N lies partly on P's row: not checked
                   5, 2));
    picture = BoardPicture();
    letters = BlockLetters();
  });
  ASSERT_TRUE(m.m.Ended());
  EXPECT_EQ(picture,
            "AA...C\n"
            ".....C\n"
            ".LL...\n"
            "M.....\n"
            "M...NN\n"
            "M..PPP\n");
  // The letters come out in block number order, not in the order the blocks were listed above,
  // where P precedes N.
  EXPECT_EQ(letters, "ACLMNP");
}

TEST(Board, ResetEmptiesBoardAndGridAndMoveCount) {
  in_door::Machine m;
  m.Start([] {
    PutOnBoard(fixture::ThreeMoveGrid());
    // A count other than 0, so that the 0 expected below can only come from the second reset.
    Game.MoveCount = 9;
    ResetBoard();
    picture = BoardPicture();
    letters = BlockLetters();
  });
  EXPECT_EQ(picture, "......\n......\n......\n......\n......\n......\n");
  EXPECT_EQ(letters, "");
  EXPECT_EQ(Game.MoveCount, 0);
  EXPECT_EQ(Grid.ExpertMoves, 0);
  EXPECT_EQ(Grid.Level, 0);
}

TEST(Board, LettersNeedBothColumnAndRow) {
  in_door::Machine m;
  m.Start([] {
    PutOnBoard(MakeGrid({{'A', 1, 1, false}, {'C', 1, 2, false}, {'L', 1, 3, false}}, 0, 1));
    // Written straight into Grid after the blocks were placed, so no board cell changes;
    // BlockLetters has to leave out B and E by their coordinates alone.
    Block(2) = {3, 0, 0};  // a row of 0: not a present block
    Block(5) = {0, 4, 0};  // a column of 0: not in the grid
    letters = BlockLetters();
  });
  EXPECT_EQ(letters, "ACL");
}

// A broken grid: cells beyond the board and in row 0 are never stored, and what lies around
// the board in memory stays as it was.
uint8_t before[sizeof(GridRecord)], after[sizeof(GridRecord)];
TEST(Board, CellsOffTheBoardAreNeverStored) {
  in_door::Machine m;
  m.Start([] {
    // Blocks are cut cell by cell, not refused whole: M would take columns 5 to 7 and keeps 5 and
    // 6, N would take rows 0 to 2 and keeps 1 and 2, while O and P lie wholly outside and leave
    // nothing.
    GridRecord g = MakeGrid({{'A', 5, 1, false}, {'B', 6, 6, true}, {'M', 5, 2, false}, {'N', 3, 0, true},
                             {'O', 200, 4, false}, {'P', 1, 255, true}, {'L', 6, 3, false}},
                            0, 1);
    std::memcpy(before, &g, sizeof g);
    PutOnBoard(g);
    std::memcpy(after, &Grid, sizeof Grid);
    picture = BoardPicture();
  });
  ASSERT_TRUE(m.m.Ended());
  EXPECT_EQ(m.m.ExitCode(), 0);
  EXPECT_EQ(picture,
            "..N.AA\n"
            "..N.MM\n"
            ".....L\n"
            "......\n"
            "......\n"
            ".....B\n");
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST(Board, OffBoardPlacesReadAsTaken) {
  in_door::Machine m;
  static uint8_t seen[6];
  m.Start([] {
    ResetBoard();
    seen[0] = BoardCell(0, 1);
    seen[1] = BoardCell(7, 1);
    seen[2] = BoardCell(1, 0);
    seen[3] = BoardCell(1, 7);
    seen[4] = BoardCell(-5, 300);
    // The last cell on the board, to show that 6 itself still counts as inside.
    seen[5] = BoardCell(6, 6);
  });
  EXPECT_EQ(std::string(seen, seen + 5), std::string(5, char(255)));
  EXPECT_EQ(seen[5], 0);
}

// One step from a starting board: the block's place afterwards and the board.
struct StepCase {
  const char* Name;
  std::initializer_list<fixture::Placed> Blocks;
  char Letter;
  // Also takes values that are no direction, such as the 3 in one case below.
  int8_t Direction;
  int Column, Row;  // of the stepped block afterwards
  // Empty rows at the bottom are left out, so a board with nothing on it is an empty string.
  const char* Board;
};

// An ordinary block moves only if the cell ahead is free, and places off the board read as taken:
// A at column 5 covers 5 and 6 and stays. The red block L differs at the right edge of row 3. From
// column 4 it still needs (6,3), but from 5 and 6 it steps on unchecked, to 6 with one cell left
// on the board and to 7 with none. Stepping back left, it needs the free cell like the others.
const StepCase StepCases[] = {
    {"2-cell at column 5 stays", {{'A', 5, 1, false}}, 'A', StepRight, 5, 1, "....AA\n"},
    {"3-cell at column 4 stays", {{'M', 4, 1, false}}, 'M', StepRight, 4, 1, "...MMM\n"},
    {"row 1 does not go up", {{'C', 2, 1, true}}, 'C', StepUp, 2, 1, ".C....\n.C....\n"},
    {"3-cell vertical at row 4 stays", {{'M', 1, 4, true}}, 'M', StepDown, 1, 4,
     "......\n......\n......\nM.....\nM.....\nM.....\n"},
    {"into another block stays", {{'A', 1, 1, false}, {'B', 3, 1, false}}, 'A', StepRight, 1, 1, "AABB..\n"},
    {"3-cell left frees its last cell", {{'M', 2, 1, false}}, 'M', StepLeft, 1, 1, "MMM...\n"},
    {"2-cell right", {{'A', 1, 1, false}}, 'A', StepRight, 2, 1, ".AA...\n"},
    {"vertical down", {{'C', 1, 1, true}}, 'C', StepDown, 1, 2, "......\nC.....\nC.....\n"},
    {"vertical up", {{'C', 1, 2, true}}, 'C', StepUp, 1, 1, "C.....\nC.....\n"},
    {"a code for no axis moves nothing", {{'A', 2, 1, false}}, 'A', 3, 2, 1, ".AA...\n"},
    {"red at column 4 blocked by (6,3)", {{'L', 4, 3, false}, {'C', 6, 2, true}}, 'L', StepRight, 4, 3,
     "......\n.....C\n...LLC\n"},
    {"red at column 4 with (6,3) free", {{'L', 4, 3, false}}, 'L', StepRight, 5, 3, "......\n......\n....LL\n"},
    {"red at column 5 leaves whatever is beside it", {{'L', 5, 3, false}, {'C', 6, 4, true}}, 'L', StepRight, 6, 3,
     "......\n......\n.....L\n.....C\n.....C\n"},
    {"red at column 6 leaves the board", {{'L', 6, 3, false}}, 'L', StepRight, 7, 3, ""},
    {"red at column 7 goes no further", {{'L', 7, 3, false}}, 'L', StepRight, 7, 3, ""},
    {"red back from column 6 needs (5,3)", {{'L', 6, 3, false}}, 'L', StepLeft, 5, 3, "......\n......\n....LL\n"},
    {"red back from column 6 blocked", {{'L', 6, 3, false}, {'C', 5, 2, true}}, 'L', StepLeft, 6, 3,
     "......\n....C.\n....CL\n"},
    {"beyond the board, the cell to the left is off it too", {{'O', 9, 2, false}}, 'O', StepLeft, 9, 2, ""},
    {"from column 7 a block comes back onto the board", {{'O', 7, 2, false}}, 'O', StepLeft, 6, 2, "......\n.....O\n"},
};

// The board's rows as text, up to the last row with something on it.
std::string Trimmed(std::string board) {
  while (board.size() >= 7 && board.compare(board.size() - 7, 7, "......\n") == 0) board.resize(board.size() - 7);
  return board;
}

const StepCase* current;
int column, row;
TEST(Moves, OneStepFollowsTheRules) {
  for (const StepCase& c : StepCases) {
    in_door::Machine m;
    current = &c;
    m.Start([] {
      PutOnBoard(MakeGrid(current->Blocks, 0, 1));
      // Block numbers follow the alphabet: 'A' is 65 and gives 1, 'L' is 76 and gives 12.
      int k = current->Letter - 64;
      StepBlock(k, current->Direction);
      column = Block(k).Column;
      row = Block(k).Row;
      picture = BoardPicture();
    });
    ASSERT_TRUE(m.m.Ended()) << c.Name;
    EXPECT_EQ(column, c.Column) << c.Name;
    EXPECT_EQ(row, c.Row) << c.Name;
    EXPECT_EQ(Trimmed(picture), c.Board) << c.Name;
  }
}

bool outAfter[3];
TEST(Moves, TheRedBlockIsOutAtColumn7) {
  in_door::Machine m;
  m.Start([] {
    PutOnBoard(MakeGrid({{'L', 5, 3, false}}, 0, 1));
    outAfter[0] = RedBlockOut();
    StepBlock(RedBlock, StepRight);
    outAfter[1] = RedBlockOut();
    // From column 6 to 7. At 6 one cell is still on the board, so the block does not count as out
    // yet.
    StepBlock(RedBlock, StepRight);
    outAfter[2] = RedBlockOut();
  });
  EXPECT_FALSE(outAfter[0]);
  EXPECT_FALSE(outAfter[1]);
  EXPECT_TRUE(outAfter[2]);
}

// Speed and level each go from 1 to 4, and values outside take the nearest end: (0,0) reads as
// (1,1) with 240 seconds, (2,7) as (2,4) with 120, (255,255) as (4,4) with 60.
TEST(TimeLimits, ByLevelAndSpeedClassClampedToTheTable) {
  struct {
    int Speed, Level, Seconds;
  } cases[] = {{1, 1, 240}, {1, 4, 150}, {2, 3, 150}, {3, 2, 150}, {4, 4, 60}, {4, 1, 150},
               {0, 0, 240}, {1, 0, 240}, {9, 4, 60},  {255, 255, 60}, {2, 7, 120}};
  for (auto c : cases)
    EXPECT_EQ(TimeLimitTable(uint8_t(c.Speed), uint8_t(c.Level)), c.Seconds) << c.Speed << "/" << c.Level;
}

// Loading grid n reads record n of the file: bytes 139 n to 139 n + 138.
TEST(GridFile, LoadReadsTheNumberedRecord) {
  in_door::Machine m;
  std::string bytes;
  // The three records start with different bytes (0, 220 and 189), so reading the wrong one would
  // show.
  for (int i = 0; i < 3 * 139; ++i) bytes += char(i * 7 % 251);
  m.d.Write("PUZ/SLX/GRID.DAT", bytes);
  static std::string record;
  m.Start([] {
    // Only the bare name is set; LoadGrid itself looks in the SLX directory, where the file was
    // written.
    Game.GridFileName = "GRID.DAT";
    LoadGrid(1);
    // Compared as raw memory, so Grid must have the file's layout exactly, 139 bytes without
    // padding.
    record.assign(reinterpret_cast<const char*>(&Grid), sizeof Grid);
  });
  ASSERT_TRUE(m.m.Ended());
  EXPECT_EQ(m.m.ExitCode(), 0);
  EXPECT_EQ(record, bytes.substr(139, 139));
}

TEST(GridFile, WithoutTheFileTheGridStaysAsItWas) {
  in_door::Machine m;
  static int expert;
  m.Start([] {
    Game.GridFileName = "GRID.DAT";
    // A marker that a load or a clearing of the grid would overwrite. A missing file raises no
    // error, so a caller sees only the old grid.
    Grid.ExpertMoves = 42;
    LoadGrid(1);
    expert = Grid.ExpertMoves;
  });
  ASSERT_TRUE(m.m.Ended());
  EXPECT_EQ(expert, 42);
}

TEST(GridFile, ARecordBeyondTheEndIsARunTimeError) {
  in_door::Machine m;
  // Two records, numbered 0 and 1. Record 2 would start at byte 278, just where the file ends, and
  // unlike a missing file this ends the program.
  m.d.Write("PUZ/SLX/GRID.DAT", std::string(2 * 139, '\0'));
  m.Start([] {
    Game.GridFileName = "GRID.DAT";
    LoadGrid(2);
  });
  ASSERT_TRUE(m.m.Ended());
  EXPECT_EQ(m.m.ExitCode(), 100);
  ASSERT_EQ(m.m.Messages().size(), 1u);
  EXPECT_EQ(m.m.Messages()[0], "Runtime error 100");
}

}  // namespace
