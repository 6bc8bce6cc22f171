/*
 * Tests the solver, the generator and the commands built on them against two separate judges.
 * Replay plays a solution step by step under its own copy of the rules, and PlainOptimalMoves
 * finds the optimum by another search. Solutions travel as text, one move per line: SolutionText
 * writes the solver's moves in the form that ReplaySolution parses, and the solve command's output
 * goes through the same parser. The tests on Generated share one set of 40 grids made once for the
 * suite, so they must leave it unchanged.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/gridtool/gridtool_test_util.h"
#include "tools/gridtool/generator.h"
#include "tools/gridtool/grid_check.h"
#include "tools/gridtool/grid_show.h"
#include "tools/gridtool/plain_search.h"
#include "tools/gridtool/solver.h"

using namespace gridtool;
using namespace gridtool_test;

namespace {

// The play loop's rules, written out again here so that solutions are checked by something
// other than the solver: one step at a time on the board, the red block leaving through the
// opening beside row 3 without any cell tested.
struct Replay {
  GridRecord G;
  int Board[8][8] = {};  // [column][row], only 1..6 used
  int Moves = 0;

  explicit Replay(const GridRecord& g) : G(g) {
    for (int k = 1; k <= 16; ++k) {
      const BlockRecord& b = G.Blocks[k - 1];
      if (!b.Column) continue;
      for (int o = 0; o < Length(k); ++o) Board[b.Vertical ? b.Column : b.Column + o][b.Vertical ? b.Row + o : b.Row] = k;
    }
  }
  // Letters A to L, 1 to 12, are two cells long; M to P, 13 to 16, are three.
  static int Length(int k) { return k >= 13 ? 3 : 2; }
  bool RedOut() const { return G.Blocks[11].Column > 6; }
  // Ignores cells off the board. The leaving red block needs this: from column 6 its front would
  // be written at column 8, outside the array.
  void Set(int c, int r, int v) {
    if (c >= 1 && c <= 6 && r >= 1 && r <= 6) Board[c][r] = v;
  }
  // Does no range check; Step tests the limit first in the same condition.
  bool Free(int c, int r) const { return Board[c][r] == 0; }

  // One step; false when the rules do not allow it.
  bool Step(int k, int d) {
    BlockRecord& b = G.Blocks[k - 1];
    // d is +1 or -1 for a column step and +2 or -2 for a row step. M is the last starting column
    // or row where the block still fits: 5 for two cells, 4 for three. Step does not compare d
    // with the block's orientation; Move chooses a matching d.
    int c = b.Column, r = b.Row, L = Length(k), M = 7 - L;
    // The general rule below stops at column 5, so the red block's exit needs its own: column 5 to
    // 6 to 7, one per call, then refused.
    if (d == +1 && k == 12 && c >= 5) {
      if (c >= 7) return false;
      Set(c, r, 0);
      Set(c + 2, r, k);  // off the board from column 7 on
      b.Column = static_cast<uint8_t>(c + 1);
      return true;
    }
    if (d == +1 && c < M && Free(c + L, r)) {
      Set(c + L, r, k), Set(c, r, 0), b.Column = static_cast<uint8_t>(c + 1);
      return true;
    }
    if (d == -1 && c > 1 && Free(c - 1, r)) {
      Set(c - 1, r, k), Set(c + L - 1, r, 0), b.Column = static_cast<uint8_t>(c - 1);
      return true;
    }
    if (d == +2 && r < M && Free(c, r + L)) {
      Set(c, r + L, k), Set(c, r, 0), b.Row = static_cast<uint8_t>(r + 1);
      return true;
    }
    if (d == -2 && r > 1 && Free(c, r - 1)) {
      Set(c, r - 1, k), Set(c, r + L - 1, 0), b.Row = static_cast<uint8_t>(r - 1);
      return true;
    }
    return false;
  }

  // One move: a block chosen and slid `cells` cells; false if any step is refused.
  bool Move(char letter, int cells) {
    int k = letter - 64;
    // Once the red block is out, further moves are refused, so a solution with moves after the
    // escape fails.
    if (k < 1 || k > 16 || !G.Blocks[k - 1].Column || cells == 0 || RedOut()) return false;
    ++Moves;
    int d = (G.Blocks[k - 1].Vertical ? 2 : 1) * (cells > 0 ? 1 : -1);
    for (int i = 0; i < std::abs(cells); ++i)
      if (!Step(k, d)) return false;
    return true;
  }
};

// Replays "L +4" lines; the number of moves when they end with the red block out, else -1.
int ReplaySolution(const GridRecord& g, const std::string& text) {
  Replay rp(g);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    char letter;
    int cells;
    // sscanf would accept "L 4" too, hence the test for a sign at index 2. A heading or an empty
    // line makes the result -1.
    if (std::sscanf(line.c_str(), "%c %d", &letter, &cells) != 2 || (line[2] != '+' && line[2] != '-')) return -1;
    if (!rp.Move(letter, cells)) return -1;
  }
  return rp.RedOut() ? rp.Moves : -1;
}

std::string SolutionText(const Solution& s) {
  std::string out;
  char buf[16];
  for (const Move& m : s.Moves) {
    // %+d writes the sign even for positive numbers, which ReplaySolution insists on.
    std::snprintf(buf, sizeof buf, "%c %+d\n", BlockLetter(m.Block), m.Delta);
    out += buf;
  }
  return out;
}

GridRecord LockedGrid() {
  // M fits below row 3 only in rows 4 to 6. Row 6 holds N and H, five cells out of six, so H stays
  // at columns 4-5 or 5-6 and column 5 is never free there.
  return GridFromRows({"......", "....M.", "LL..M.", "....M.", "......", "NNNHH."});
}

TEST(Solve, SmallGridsHaveTheirKnownOptimum) {
  GridRecord twoMoves = GridFromRows({"......", "...A..", "LL.A..", "......", "......", "......"});
  Solution s = SolveGrid(twoMoves);
  ASSERT_TRUE(s.Solvable);
  EXPECT_EQ(s.Moves.size(), 2u);
  EXPECT_EQ(ReplaySolution(twoMoves, SolutionText(s)), 2);
  EXPECT_EQ(s.Moves.back().Block, 12);
  EXPECT_EQ(s.Moves.back().Delta, 6);  // from column 1 to column 7

  GridRecord open = GridFromRows({"AA....", "......", ".LL...", "......", "......", "......"});
  s = SolveGrid(open);
  // Here the path is clear: from column 2, five cells take the red block to column 7.
  ASSERT_EQ(s.Moves.size(), 1u);
  EXPECT_EQ(SolutionText(s), "L +5\n");

  // A must leave row 3: upwards once B has moved (3 moves in all), downwards only after M and C.
  GridRecord chain = GridFromRows({"..BB..", "...A..", "LL.A..", "...C..", "...C..", ".MMM.."});
  s = SolveGrid(chain);
  EXPECT_EQ(s.Moves.size(), 3u);
  EXPECT_EQ(PlainOptimalMoves(chain), 3);
  EXPECT_EQ(ReplaySolution(chain, SolutionText(s)), 3);
}

TEST(Solve, AFiftyOneMoveGridAsHardAsAnyKnown) {
  // Found by an earlier version of the generator.
  GridRecord g = GridFromRows({"MABBC.", "MAD.CN", "M.DLLN", "OOOE.N", "..FEGG", "HHFII."});
  Solution s = SolveGrid(g);
  ASSERT_TRUE(s.Solvable);
  EXPECT_EQ(s.Moves.size(), 51u);
  EXPECT_EQ(PlainOptimalMoves(g), 51);
  EXPECT_EQ(ReplaySolution(g, SolutionText(s)), 51);
}

TEST(Solve, ReportsAGridThatCannotBeSolved) {
  // M and N fill column 5 for ever: seen without a search.
  GridRecord jammed = GridFromRows({"....M.", "....M.", "LL..M.", "....N.", "....N.", "....N."});
  EXPECT_FALSE(SolveGrid(jammed).Solvable);
  // N and H always cover (5,6), so M can never get below row 3: only the search finds it.
  GridRecord locked = LockedGrid();
  // The layout check must find nothing, so that the refusal below comes from the search.
  ASSERT_TRUE(CheckLayout(locked, 1).empty());
  EXPECT_FALSE(SolveGrid(locked).Solvable);
  EXPECT_EQ(PlainOptimalMoves(locked), 0);
}

// One generated file shared by the tests below: the demo's 40 grids.
class Generated : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    grids = new std::vector<GridRecord>(GenerateGrids(40, 1));
    dir = new ScratchDir;
    std::string error;
    ASSERT_TRUE(WriteGridFile(dir->File("GRID.DAT"), *grids, error)) << error;
  }
  static void TearDownTestSuite() {
    delete grids;
    delete dir;
  }
  static std::vector<GridRecord>* grids;
  static ScratchDir* dir;
};
std::vector<GridRecord>* Generated::grids;
ScratchDir* Generated::dir;

TEST_F(Generated, LevelsAreSpreadEvenlyByOptimalMoves) {
  ASSERT_EQ(grids->size(), 40u);
  int perLevel[5] = {};
  int prevLevel = 1, prevMoves = 0;
  for (const GridRecord& g : *grids) {
    ASSERT_GE(g.Level, 1);
    ASSERT_LE(g.Level, 4);
    ++perLevel[g.Level];
    EXPECT_GE(g.Level, prevLevel);
    // Two levels may not share a move count: where the level rises, the count has to rise
    // strictly; inside a level equal counts are allowed.
    if (g.Level != prevLevel) {
      EXPECT_GT(g.ExpertMoves, prevMoves) << "levels overlap in moves";
    }
    EXPECT_GE(g.ExpertMoves, prevMoves);
    prevLevel = g.Level;
    prevMoves = g.ExpertMoves;
    if (g.Level == 4) {
      EXPECT_GE(g.ExpertMoves, ExpertLeast);
    }
  }
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(perLevel[level], 10) << level;
}

TEST_F(Generated, ExpertMovesIsTheOptimumOfAPlainSearch) {
  std::set<std::string> layouts;
  for (size_t n = 1; n <= grids->size(); ++n) {
    const GridRecord& g = (*grids)[n - 1];
    EXPECT_TRUE(CheckLayout(g, static_cast<int>(n)).empty()) << n;
    EXPECT_EQ(PlainOptimalMoves(g), g.ExpertMoves) << "grid " << n;
    // ExpertMoves and Level are cleared so that they cannot make equal layouts look different. The
    // set drops duplicates, so a repeat leaves it smaller than the list.
    GridRecord bare = g;  // the same cells covered, whatever the letters
    bare.ExpertMoves = bare.Level = 0;
    layouts.insert(DrawGrid(bare));
  }
  EXPECT_EQ(layouts.size(), grids->size()) << "grids repeat";
}

TEST_F(Generated, SolveCommandReplaysToAnEscapeInTheOptimalCount) {
  for (size_t n = 1; n <= grids->size(); ++n) {
    const GridRecord& g = (*grids)[n - 1];
    RunResult r = RunTool("solve " + dir->File("GRID.DAT") + " " + std::to_string(n));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_EQ(ReplaySolution(g, r.Out), g.ExpertMoves) << "grid " << n << "\n" << r.Out;
  }
}

TEST_F(Generated, SolveCommandRefusesWhatItCannotSolve) {
  ScratchDir own;
  std::string path = own.File("GRID.DAT"), error;
  GridRecord overlapping = (*grids)[0];
  // Changes a copy, so the shared grids stay intact. L comes after A, and the message names the
  // later block of the two.
  overlapping.Blocks[0] = overlapping.Blocks[11];  // A on top of L
  ASSERT_TRUE(WriteGridFile(path, {overlapping, LockedGrid()}, error));
  RunResult r = RunTool("solve " + path + " 1");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("grid 1, block L: overlaps block A"), std::string::npos) << r.Out;
  r = RunTool("solve " + path + " 2");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "grid 2: cannot be solved\n");
  r = RunTool("solve " + path + " 3");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("has no grid 3"), std::string::npos) << r.Out;
  // A grid that the file lacks or that has no solution gives 1; 0 is not a grid number, so it
  // counts as wrong usage and gives 2.
  r = RunTool("solve " + path + " 0");
  EXPECT_EQ(r.Status, 2);
}

TEST(Generate, TheSameSeedGivesTheSameFileOnAnyNumberOfThreads) {
  auto bytes = [](const std::vector<GridRecord>& grids) {
    std::string out;
    for (const GridRecord& g : grids) {
      auto b = EncodeGrid(g);
      out.append(b.begin(), b.end());
    }
    return out;
  };
  std::string one = bytes(GenerateGrids(6, 77, 1));
  // The third argument is the number of threads; the result has to depend on count and seed alone.
  EXPECT_EQ(bytes(GenerateGrids(6, 77, 3)), one);
  EXPECT_NE(bytes(GenerateGrids(6, 78, 3)), one);
}

TEST(Generate, CommandWritesRecordZeroAsZeros) {
  ScratchDir dir;
  std::string path = dir.File("GRID.DAT");
  RunResult r = RunTool("generate --count 5 --seed 3 " + path);
  ASSERT_EQ(r.Status, 0) << r.Out;
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 6u * 139);
  for (int i = 0; i < 139; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // 33 is where block 12, the red one, starts and + 1 is its row byte.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(bytes[139 * n + 33 + 1], 3) << "red block in row 3, grid " << n;
  EXPECT_EQ(RunTool("generate --count 0 " + path).Status, 2);
  EXPECT_EQ(RunTool("generate " + path).Status, 2);
}

TEST(Show, DrawsTheBoardWithItsOpening) {
  ScratchDir dir;
  std::string path = dir.File("GRID.DAT"), error;
  GridRecord g = GridFromRows({"......", "...A..", "LL.A..", "......", "MMM...", "......"}, 2, 1);
  ASSERT_TRUE(WriteGridFile(path, {g}, error));
  RunResult r = RunTool("show " + path + " 1");
  EXPECT_EQ(r.Status, 0);
  // Row 3 has no right wall: the mark for the opening stands in its place. M is not in the way, so
  // the optimum stays at 2.
  EXPECT_EQ(r.Out,
            "Grid 1: level 1 (Beginner), ExpertMoves 2\n"
            "    1 2 3 4 5 6\n"
            "  +-------------+\n"
            "1 | . . . . . . |\n"
            "2 | . . . A . . |\n"
            "3 | L L . A . .  <- opening\n"
            "4 | . . . . . . |\n"
            "5 | M M M . . . |\n"
            "6 | . . . . . . |\n"
            "  +-------------+\n"
            "Optimal solution: 2 moves\n");
}

}  // namespace
