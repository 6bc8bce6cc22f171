// What can be wrong with a grid record: its layout (blocks on the board, no overlap, the red
// block in its row, the level), whether it can be solved, and its ExpertMoves.
#pragma once
#include <string>
#include <vector>

#include "tools/gridtool/grid_file.h"

namespace gridtool {

struct Problem {
  int Grid = 0;
  int Block = 0;       // 0 when the problem is the grid's as a whole
  bool Note = false;   // worth saying, but the grid is sound
  std::string Text;
};

std::string FormatProblem(const Problem& p);  // "grid 3, block C: ..." or "grid 3: ..."

// The layout's problems; a grid without any can be searched.
std::vector<Problem> CheckLayout(const GridRecord& g, int grid);

struct GridVerdict {
  std::vector<Problem> Problems;  // notes included
  bool Sound = false;             // no problem other than notes
  int Optimum = 0;                // the fewest moves, when the layout is sound and it can be solved
};

GridVerdict CheckGrid(const GridRecord& g, int grid);

}  // namespace gridtool
