/*
 * Checks the grid checker, first by calling CheckGrid directly and then through the built gridtool
 * command. The direct tests start from one small solvable grid, damage it in a single way and
 * compare the formatted problems as text. The command tests write grid files into a scratch
 * directory, run the tool and compare its exit status and its output. Status 0 means sound, 1 that
 * the file has problems, and 2 that the command could not do its work.
 */
#include <gtest/gtest.h>

#include "tests/gridtool/gridtool_test_util.h"
#include "tools/gridtool/generator.h"
#include "tools/gridtool/grid_check.h"

using namespace gridtool;
using namespace gridtool_test;

namespace {

// Red block at column 1 and block A across row 3 at column 4: A up one, then L out (2 moves).
GridRecord TwoMoveGrid(int expertMoves = 2) {
  // A stands in rows 2 and 3 of column 4. Moved up to rows 1 and 2 it clears row 3, and L can then
  // slide out, which makes the optimum 2. With the default expertMoves the grid has no problem and
  // no note.
  return GridFromRows({"......",
                       "...A..",
                       "LL.A..",
                       "......",
                       "......",
                       "......"},
                      expertMoves);
}

// The order of the problems is kept, so a comparison also fails on an extra, missing or reordered
// line.
std::vector<std::string> Lines(const GridVerdict& v) {
  std::vector<std::string> out;
  for (const Problem& p : v.Problems) out.push_back(FormatProblem(p));
  return out;
}

// Break is a plain function pointer, so the lambdas given for it cannot capture anything; they
// work only on the grid passed in.
struct BrokenCase {
  const char* Name;
  void (*Break)(GridRecord&);
  std::vector<std::string> Expected;
};

TEST(CheckGrid, NamesTheGridAndTheBlockOfEachProblem) {
  // A block's letter is its index counted from A, so Blocks[11] is L, the red block. The index
  // also settles the length: C at column 6 reaches column 7 and so has two cells, while M from row
  // 5 reaches row 7 and so has three.
  const BrokenCase cases[] = {
      {"overlap", [](GridRecord& g) { g.Blocks[1] = BlockRecord{3, 2, 0}; },  // B on (3,2),(4,2)
       {"grid 7, block B: overlaps block A at column 4, row 2"}},
      {"two cells beyond the right edge", [](GridRecord& g) { g.Blocks[2] = BlockRecord{6, 5, 0}; },
       {"grid 7, block C: reaches column 7, row 5, beyond the board"}},
      {"long block below the bottom", [](GridRecord& g) { g.Blocks[12] = BlockRecord{6, 5, 1}; },
       {"grid 7, block M: reaches column 6, row 7, beyond the board"}},
      {"column beyond the board", [](GridRecord& g) { g.Blocks[3] = BlockRecord{9, 1, 0}; },
       {"grid 7, block D: column 9 is beyond the board (1-6)"}},
      {"row 0", [](GridRecord& g) { g.Blocks[4] = BlockRecord{2, 0, 1}; },
       {"grid 7, block E: row 0 is outside the board (1-6)"}},
      {"red block missing", [](GridRecord& g) { g.Blocks[11] = BlockRecord{}; },
       {"grid 7, block L: the red block is missing"}},
      {"red block vertical", [](GridRecord& g) { g.Blocks[11] = BlockRecord{1, 3, 1}; },
       {"grid 7, block L: the red block lies vertically; it must lie horizontally"}},
      {"red block in row 5", [](GridRecord& g) { g.Blocks[11] = BlockRecord{1, 5, 0}; },
       {"grid 7, block L: the red block is in row 5; it must be in row 3"}},
      {"level 0", [](GridRecord& g) { g.Level = 0; }, {"grid 7: level 0 is outside 1-4"}},
      {"level 5", [](GridRecord& g) { g.Level = 5; }, {"grid 7: level 5 is outside 1-4"}},
      {"ExpertMoves below the optimum", [](GridRecord& g) { g.ExpertMoves = 1; },
       {"grid 7: ExpertMoves 1 is below the optimum of 2, which is impossible"}},
      {"block beside the red block in its row",
       [](GridRecord& g) { g.Blocks[5] = BlockRecord{5, 3, 0}; },  // F on (5,3),(6,3)
       {"grid 7, block F: lies in row 3 between the red block and the opening: the grid cannot be solved"}},
      {"column filled below and above row 3",
       [](GridRecord& g) {
         g.Blocks[12] = BlockRecord{5, 1, 1};  // M rows 1-3 of column 5
         // M needs all of rows 4-6 to get below row 3, and G always takes two of them. Above row 3
         // there are only two rows, too few for M's three cells.
         g.Blocks[6] = BlockRecord{5, 4, 1};   // G rows 4-5: M can never get below row 3
       },
       {"grid 7, block M: can never leave row 3: the vertical blocks of column 5 do not fit above and below it: "
        "the grid cannot be solved"}},
  };
  for (const BrokenCase& c : cases) {
    // A fresh grid for each case, so that the damage does not add up.
    GridRecord g = TwoMoveGrid();
    c.Break(g);
    GridVerdict v = CheckGrid(g, 7);
    EXPECT_FALSE(v.Sound) << c.Name;
    EXPECT_EQ(Lines(v), c.Expected) << c.Name;
  }
}

// A note is listed among the problems but leaves the grid sound, so Sound cannot be judged by
// whether the list is empty.
TEST(CheckGrid, MoreExpertMovesThanTheOptimumIsANoteOnly) {
  GridVerdict v = CheckGrid(TwoMoveGrid(5), 3);
  EXPECT_TRUE(v.Sound);
  EXPECT_EQ(v.Optimum, 2);
  EXPECT_EQ(Lines(v), std::vector<std::string>{"grid 3: note: ExpertMoves 5 is above the optimum of 2"});
  v = CheckGrid(TwoMoveGrid(2), 3);
  EXPECT_TRUE(v.Sound);
  EXPECT_TRUE(v.Problems.empty());
}

// The first grid is sound and gives no line, so the numbers in the output start at 2; this shows
// that they are positions in the file, counted from 1.
TEST(CheckCommand, ExitStatusAndOneLinePerProblem) {
  ScratchDir dir;
  std::string path = dir.File("GRID.DAT"), error;
  GridRecord overlapping = TwoMoveGrid(), beyond = TwoMoveGrid(), noRed = TwoMoveGrid(), tooFew = TwoMoveGrid(1);
  overlapping.Blocks[1] = BlockRecord{3, 2, 0};
  beyond.Blocks[2] = BlockRecord{6, 5, 0};
  noRed.Blocks[11] = BlockRecord{};
  ASSERT_TRUE(WriteGridFile(path, {TwoMoveGrid(), overlapping, beyond, noRed, tooFew}, error));
  RunResult r = RunTool("check " + path);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out,
            "grid 2, block B: overlaps block A at column 4, row 2\n"
            "grid 3, block C: reaches column 7, row 5, beyond the board\n"
            "grid 4, block L: the red block is missing\n"
            "grid 5: ExpertMoves 1 is below the optimum of 2, which is impossible\n" +
                path + ": 5 grids, 4 problems\n");

  // A note is printed, but the status stays 0 and the summary still says sound.
  ASSERT_TRUE(WriteGridFile(path, {TwoMoveGrid(), TwoMoveGrid(3)}, error));
  r = RunTool("check " + path);
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out, "grid 2: note: ExpertMoves 3 is above the optimum of 2\n" + path + ": 2 grids, sound\n");

  r = RunTool("check " + dir.File("MISSING.DAT"));
  EXPECT_EQ(r.Status, 2) << r.Out;
  EXPECT_NE(r.Out.find("MISSING.DAT"), std::string::npos);
  EXPECT_EQ(RunTool("check " + dir.Path).Status, 2);  // opens, but cannot be read

  // Without a single grid there is nothing to call sound, so the status is 1 even though the file
  // could be read.
  WriteBytes(path, std::vector<uint8_t>(139 + 20, 0));  // record 0 and a fragment: no grid at all
  r = RunTool("check " + path);
  EXPECT_EQ(r.Status, 1) << r.Out;
}

// The output must be the summary alone. A note would add a line, so this also demands that
// ExpertMoves equals the optimum in each of the 12 generated grids.
TEST(CheckCommand, PassesOnAGeneratedFile) {
  ScratchDir dir;
  std::string path = dir.File("GRID.DAT");
  RunResult r = RunTool("generate --count 12 --seed 5 " + path);
  ASSERT_EQ(r.Status, 0) << r.Out;
  r = RunTool("check " + path);
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out, path + ": 12 grids, sound\n");
}

TEST(GridtoolCommand, HelpPrintsTheUsage) {
  for (const char* asked : {"help", "--help", "-h"}) {
    RunResult r = RunTool(asked);
    EXPECT_EQ(r.Status, 0) << asked;
    EXPECT_TRUE(r.Out.starts_with("usage: gridtool check FILE\n")) << asked << ": " << r.Out;
  }
  // Without a command the usage is printed too, but after an error line and with status 2, so a
  // script can tell it from a request for help.
  RunResult r = RunTool("");
  EXPECT_EQ(r.Status, 2);
  EXPECT_TRUE(r.Out.starts_with("gridtool: no command\nusage: ")) << r.Out;
}

}  // namespace
