// Generating grid files: distinct grids spread evenly over the four levels by their optimal
// number of moves, the same file for the same seed whatever the number of threads.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/gridtool/grid_file.h"

namespace gridtool {

constexpr int ExpertLeast = 30;  // the fewest moves of an Expert grid

// The optimal number of moves wanted for each of `count` grids, in file order, with its level.
struct GridTarget {
  int Level = 0;
  int Moves = 0;
};
std::vector<GridTarget> PlanGrids(int count);

// `threads` 0 uses every core.
std::vector<GridRecord> GenerateGrids(int count, uint64_t seed, int threads = 0);

}  // namespace gridtool
