// A plain breadth-first search over whole boards, written for clarity rather than speed:
// the reference the tuned solver is compared with in tests and in the benchmark.
#pragma once
#include "tools/gridtool/grid_file.h"

namespace gridtool {

// The fewest moves that solve a grid whose layout is sound (the red block's last move
// included), or 0 when it cannot be solved.
int PlainOptimalMoves(const GridRecord& g);

}  // namespace gridtool
