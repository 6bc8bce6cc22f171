// A grid drawn in text, for the sysop's terminal.
#pragma once
#include <string>

#include "tools/gridtool/grid_file.h"

namespace gridtool {

// The board with each block's letter on its cells, "." for empty cells, "*" where blocks
// overlap; the frame is open beside row 3. Cells outside the board are not drawn.
std::string DrawGrid(const GridRecord& g);

}  // namespace gridtool
