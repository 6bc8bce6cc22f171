/*
 * Judges a grid record in two stages: first the blocks are laid one by one on a small board, then,
 * only if that finds nothing, the solver looks for the fewest moves. Findings gather in one list
 * as Problem entries carrying the caller's grid number. The final verdict is read off that list:
 * one entry that is not a note makes the grid unsound.
 */
#include "tools/gridtool/grid_check.h"

#include "tools/gridtool/solver.h"

namespace gridtool {

std::string FormatProblem(const Problem& p) {
  std::string s = "grid " + std::to_string(p.Grid);
  if (p.Block) s += std::string(", block ") + BlockLetter(p.Block);
  s += p.Note ? ": note: " : ": ";
  return s + p.Text;
}

static std::string Cell(int column, int row) {
  return "column " + std::to_string(column) + ", row " + std::to_string(row);
}

// The blocks' problems: the board can be searched when there are none.
static std::vector<Problem> CheckBlocks(const GridRecord& g, int grid) {
  std::vector<Problem> out;
  auto add = [&](int block, std::string text) { out.push_back(Problem{grid, block, false, std::move(text)}); };
  // Holds the block number in each cell, 0 for free; row and column 0 stay unused so that record
  // coordinates index it directly.
  int board[BoardSize + 1][BoardSize + 1] = {};
  for (int k = 1; k <= BlockCount; ++k) {
    const BlockRecord& b = g.Blocks[k - 1];
    if (b.Column == 0) continue;
    if (b.Column > BoardSize) {
      add(k, "column " + std::to_string(b.Column) + " is beyond the board (1-6)");
      continue;
    }
    if (b.Row < 1 || b.Row > BoardSize) {
      add(k, "row " + std::to_string(b.Row) + " is outside the board (1-6)");
      continue;
    }
    int len = BlockLength(k);
    // The last cell the block covers: a vertical block of length 3 at row 5 ends at row 7, off the
    // board. The continue below keeps such a block from indexing past the array.
    int endColumn = b.Vertical ? b.Column : b.Column + len - 1;
    int endRow = b.Vertical ? b.Row + len - 1 : b.Row;
    if (endColumn > BoardSize || endRow > BoardSize) {
      add(k, "reaches " + Cell(endColumn, endRow) + ", beyond the board");
      continue;
    }
    int firstOverlap = 0;
    for (int o = 0; o < len; ++o) {
      int c = b.Vertical ? b.Column : b.Column + o;
      int r = b.Vertical ? b.Row + o : b.Row;
      int other = board[c][r];
      // Two blocks sharing several cells are reported once, at the first shared cell. The earlier
      // block keeps the cell.
      if (other && other != firstOverlap) {
        add(k, std::string("overlaps block ") + BlockLetter(other) + " at " + Cell(c, r));
        firstOverlap = other;
      }
      if (!other) board[c][r] = k;
    }
  }
  const BlockRecord& red = g.Blocks[RedBlock - 1];
  if (red.Column == 0) {
    add(RedBlock, "the red block is missing");
  } else {
    if (red.Vertical) add(RedBlock, "the red block lies vertically; it must lie horizontally");
    if (red.Row != OpeningRow) add(RedBlock, "the red block is in row " + std::to_string(red.Row) + "; it must be in row 3");
  }
  return out;
}

std::vector<Problem> CheckLayout(const GridRecord& g, int grid) {
  std::vector<Problem> out = CheckBlocks(g, grid);
  if (g.Level < 1 || g.Level > 4) out.push_back(Problem{grid, 0, false, "level " + std::to_string(g.Level) + " is outside 1-4"});
  return out;
}

GridVerdict CheckGrid(const GridRecord& g, int grid) {
  GridVerdict v;
  v.Problems = CheckLayout(g, grid);
  // Asks about the blocks alone, so a grid whose only fault is its level is still solved.
  if (CheckBlocks(g, grid).empty()) {
    Puzzle p;
    State start;
    MakePuzzle(g, p, start);
    Solution sol = Solve(p, start);
    if (!sol.Solvable) {
      Jam jam = FindJam(p, start);
      if (jam.Block)
        v.Problems.push_back(Problem{grid, jam.Block, false, jam.Why + ": the grid cannot be solved"});
      else
        v.Problems.push_back(Problem{grid, 0, false, "cannot be solved"});
    } else {
      v.Optimum = static_cast<int>(sol.Moves.size());
      std::string counts = "ExpertMoves " + std::to_string(g.ExpertMoves) + " is ";
      std::string optimum = " the optimum of " + std::to_string(v.Optimum);
      // Fewer moves than the optimum cannot be true and counts against the grid; more is only a
      // note. With an optimum of 20, 19 is a problem and 21 a note.
      if (g.ExpertMoves < v.Optimum)
        v.Problems.push_back(Problem{grid, 0, false, counts + "below" + optimum + ", which is impossible"});
      else if (g.ExpertMoves > v.Optimum)
        v.Problems.push_back(Problem{grid, 0, true, counts + "above" + optimum});
    }
  }
  v.Sound = true;
  for (const Problem& p : v.Problems)
    if (!p.Note) v.Sound = false;
  return v;
}

}  // namespace gridtool
