#include "tools/gridtool/solver.h"

#include <algorithm>

namespace gridtool {

// The value kept with each state of a search: the move that first reached it (0 for the start).
static uint32_t MoveCode(int piece, int delta) { return static_cast<uint32_t>((piece << 4 | (delta + 8)) + 1); }

static Move LastMove(State s) {  // the red block is piece 0
  return Move{RedBlock, BoardSize - PlaceOf(s, 0)};  // from column c to column 7
}

Jam FindJam(const Puzzle& p, State s) {
  const int red = PlaceOf(s, 0);
  for (int i = 1; i < p.Count; ++i) {
    const Piece& pc = p.Pieces[i];
    if (!pc.Vertical && pc.Line == OpeningRow - 1 && PlaceOf(s, i) > red)
      return Jam{pc.Block, "lies in row 3 between the red block and the opening"};
  }
  // Vertical blocks of one column never pass each other: row 3 can only be cleared if those
  // above it fit into rows 1-2 and those below into rows 4-6 at the same time.
  for (int column = red + 2; column < BoardSize; ++column) {
    int order[BlockCount], n = 0;
    for (int i = 1; i < p.Count; ++i)
      if (p.Pieces[i].Vertical && p.Pieces[i].Line == column) order[n++] = i;
    std::sort(order, order + n, [&](int a, int b) { return PlaceOf(s, a) < PlaceOf(s, b); });
    int total = 0;
    for (int j = 0; j < n; ++j) total += p.Pieces[order[j]].Length;
    bool clear = false;
    for (int j = 0, above = 0; j <= n && !clear; above += j < n ? p.Pieces[order[j]].Length : 0, ++j)
      clear = above <= OpeningRow - 1 && total - above <= BoardSize - OpeningRow;
    if (clear) continue;
    int covering = 0;  // the block on row 3 when the column's blocks are pushed to the top
    for (int j = 0, top = 0; j < n; top += p.Pieces[order[j]].Length, ++j)
      if (top < OpeningRow && top + p.Pieces[order[j]].Length >= OpeningRow) covering = order[j];
    return Jam{p.Pieces[covering].Block, "can never leave row 3: the vertical blocks of column " +
                                             std::to_string(column + 1) + " do not fit above and below it"};
  }
  return Jam{};
}

Solution Solve(const Puzzle& p, State start, SearchSpace& space) {
  Solution sol;
  if (FindJam(p, start).Block) return sol;
  if (CanEscape(p, start)) {
    sol.Solvable = true;
    sol.StatesSeen = 1;
    sol.Moves.push_back(LastMove(start));
    return sol;
  }
  StateTable& table = space.Table;
  std::vector<State>& queue = space.Queue;
  table.Clear();
  queue.clear();
  table.Insert(start, 0);
  queue.push_back(start);
  bool found = false;
  State goal = 0;
  for (size_t head = 0; head < queue.size() && !found; ++head) {
    State s = queue[head];
    ForEachMove(p, s, Occupied(p, s), [&](int i, int d, State n, const Occupancy& occ) {
      if (found || !table.Insert(n, MoveCode(i, d))) return;
      if (CanEscape(p, n, occ)) {
        found = true;
        goal = n;
      } else {
        queue.push_back(n);
      }
    });
  }
  sol.StatesSeen = table.Used;
  if (!found) return sol;
  sol.Solvable = true;
  sol.Moves.push_back(LastMove(goal));
  for (State s = goal;;) {
    uint32_t code = StateTable::ValueOf(*table.Find(s));
    if (code == 0) break;
    int piece = static_cast<int>((code - 1) >> 4);
    int delta = static_cast<int>((code - 1) & 15) - 8;
    sol.Moves.push_back(Move{p.Pieces[piece].Block, delta});
    s -= (State{1} << (3 * piece)) * static_cast<State>(static_cast<int64_t>(delta));
  }
  std::reverse(sol.Moves.begin(), sol.Moves.end());
  return sol;
}

Solution Solve(const Puzzle& p, State start) {
  SearchSpace space;
  return Solve(p, start, space);
}

Solution SolveGrid(const GridRecord& g) {
  Puzzle p;
  State start;
  MakePuzzle(g, p, start);
  return Solve(p, start);
}

// Two passes: the first lists the component's states and every move between them, the
// second goes backwards from the states that can escape over those lists, without hashing.
bool ExploreComponent(const Puzzle& p, State start, SearchSpace& space, Component& c, size_t limit) {
  IndexTable& index = space.Index;
  std::vector<State>& states = c.States;
  std::vector<Occupancy>& occ = space.Occupancies;
  std::vector<uint64_t>& keys = space.Keys;
  std::vector<uint32_t>& edgeStart = space.EdgeStart;
  std::vector<uint32_t>& edges = space.Edges;
  index.Clear(states.size());  // about as large as the last component
  states.clear();
  occ.clear();
  keys.clear();
  edgeStart.clear();
  edges.clear();
  bool added;
  index.Intern(StateKey(p, start), 0, added);
  states.push_back(start);
  occ.push_back(Occupied(p, start));
  keys.push_back(StateKey(p, start));
  for (size_t head = 0; head < states.size(); ++head) {
    if (states.size() > limit) {
      c.Hardest = 0;
      c.Moves.clear();
      return false;
    }
    edgeStart.push_back(static_cast<uint32_t>(edges.size()));
    const uint64_t key = keys[head];
    ForEachMove(p, states[head], occ[head], [&](int i, int d, State n, const Occupancy& o) {
      uint64_t k = key + static_cast<uint64_t>(static_cast<int64_t>(d)) * p.Radix[i];
      uint32_t j = index.Intern(k, static_cast<uint32_t>(states.size()), added);
      if (added) {
        states.push_back(n);
        occ.push_back(o);
        keys.push_back(k);
      }
      edges.push_back(j);
    });
  }
  edgeStart.push_back(static_cast<uint32_t>(edges.size()));

  std::vector<uint8_t>& moves = c.Moves;
  std::vector<uint32_t>& order = space.Order;
  moves.assign(states.size(), 0);
  order.clear();
  for (size_t j = 0; j < states.size(); ++j)
    if (CanEscape(p, states[j], occ[j])) {
      moves[j] = 1;
      order.push_back(static_cast<uint32_t>(j));
    }
  c.Hardest = 0;
  for (size_t head = 0; head < order.size(); ++head) {
    uint32_t j = order[head];
    uint8_t next = static_cast<uint8_t>(std::min(moves[j] + 1, 255));
    c.Hardest = moves[j];
    for (uint32_t e = edgeStart[j]; e < edgeStart[j + 1]; ++e)
      if (!moves[edges[e]]) {
        moves[edges[e]] = next;
        order.push_back(edges[e]);
      }
  }
  return true;
}

}  // namespace gridtool
