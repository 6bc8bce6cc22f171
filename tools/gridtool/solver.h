// Optimal solutions in the play loop's count: one move is one block chosen and slid any
// number of cells along its line; the red block's last move takes it out through the opening.
// Breadth-first search over packed states, so the first escape found is a shortest one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/gridtool/puzzle.h"
#include "tools/gridtool/state_table.h"

namespace gridtool {

struct Move {
  int Block = 0;  // 1..16
  int Delta = 0;  // signed cells slid: + right or down, - left or up
};

struct Solution {
  bool Solvable = false;
  std::vector<Move> Moves;  // the last one is the red block leaving the board
  size_t StatesSeen = 0;
};

// Scratch memory of a search, kept between searches of one thread.
struct SearchSpace {
  StateTable Table;
  std::vector<State> Queue;
  IndexTable Index;
  std::vector<Occupancy> Occupancies;
  std::vector<uint64_t> Keys;
  std::vector<uint32_t> EdgeStart, Edges, Order;
};

// A block that keeps the red block in for ever, seen without searching: a horizontal block in
// row 3 to its right, or a column to its right filled by vertical blocks. 0 when none.
struct Jam {
  int Block = 0;
  std::string Why;
};
Jam FindJam(const Puzzle& p, State s);

Solution Solve(const Puzzle& p, State start, SearchSpace& space);
Solution Solve(const Puzzle& p, State start);
// The optimal solution of a grid whose layout is sound.
Solution SolveGrid(const GridRecord& g);

// Every state reachable from a start, each with the fewest moves to solve it from there
// (including the red block's last move); 0 when no state of the component can escape.
struct Component {
  std::vector<State> States;
  std::vector<uint8_t> Moves;
  int Hardest = 0;  // the most moves any state of the component needs; 0 if none escapes
};

// With a limit, a component of more states is left unexplored: false, and Hardest 0.
bool ExploreComponent(const Puzzle& p, State start, SearchSpace& space, Component& c, size_t limit = SIZE_MAX);

}  // namespace gridtool
