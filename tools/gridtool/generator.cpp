#include "tools/gridtool/generator.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "tools/gridtool/puzzle.h"
#include "tools/gridtool/solver.h"

namespace gridtool {

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
struct Rng {
  uint64_t S;
  uint64_t Next() {
    uint64_t z = (S += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

Cells BlockCells(int k, const BlockRecord& b) {
  Cells c = 0;
  for (int o = 0; o < BlockLength(k); ++o)
    c |= b.Vertical ? CellBit(b.Column, b.Row + o) : CellBit(b.Column + o, b.Row);
  return c;
}

Cells GridCells(const GridRecord& g) {
  Cells c = 0;
  for (int k = 1; k <= BlockCount; ++k)
    if (BlockPresent(g, k)) c |= BlockCells(k, g.Blocks[k - 1]);
  return c;
}

// Puts one more block somewhere free. Horizontal blocks stay out of row 3: to the right of
// the red block they make the grid unsolvable, to its left they only take room.
bool AddRandomBlock(GridRecord& g, Rng& rng) {
  int shorts[11], longs[4], ns = 0, nl = 0;
  for (int k = 1; k <= 11; ++k)
    if (!BlockPresent(g, k)) shorts[ns++] = k;
  for (int k = 13; k <= 16; ++k)
    if (!BlockPresent(g, k)) longs[nl++] = k;
  if (!ns && !nl) return false;
  Cells occ = GridCells(g);
  for (int tries = 0; tries < 24; ++tries) {
    bool isLong = nl && (!ns || rng.Below(4) == 0);
    int k = isLong ? longs[rng.Below(nl)] : shorts[rng.Below(ns)];
    BlockRecord b;
    b.Vertical = static_cast<uint8_t>(rng.Below(2));
    int line = 1 + rng.Below(BoardSize);
    int place = 1 + rng.Below(BoardSize + 1 - BlockLength(k));
    if (!b.Vertical && line == OpeningRow) continue;
    b.Column = static_cast<uint8_t>(b.Vertical ? line : place);
    b.Row = static_cast<uint8_t>(b.Vertical ? place : line);
    if (BlockCells(k, b) & occ) continue;
    g.Blocks[k - 1] = b;
    return true;
  }
  return false;
}

int PresentOthers(const GridRecord& g, int* list) {
  int n = 0;
  for (int k = 1; k <= BlockCount; ++k)
    if (k != RedBlock && BlockPresent(g, k)) list[n++] = k;
  return n;
}

GridRecord RandomGrid(Rng& rng) {
  GridRecord g;
  g.Blocks[RedBlock - 1] = BlockRecord{static_cast<uint8_t>(1 + rng.Below(4)), OpeningRow, 0};
  int want = 8 + rng.Below(6);
  for (int i = 0; i < want; ++i) AddRandomBlock(g, rng);
  return g;
}

void Mutate(GridRecord& g, Rng& rng) {
  int others[BlockCount];
  int n = PresentOthers(g, others);
  int op = rng.Below(10);
  if (op < 5 && n) {  // move one block elsewhere
    g.Blocks[others[rng.Below(n)] - 1] = BlockRecord{};
    AddRandomBlock(g, rng);
  } else if (op < 8 || n < 4) {
    AddRandomBlock(g, rng);
  } else if (n) {
    g.Blocks[others[rng.Below(n)] - 1] = BlockRecord{};
  }
}

// Components of more states are passed over: the hard grids lie in small ones (the hardest
// known, 51 moves, in one of 4,780 states), and large ones cost the most to explore.
constexpr size_t ComponentLimit = 20000;

struct Worker {
  SearchSpace Space;
  Component Comp;
  Puzzle P;
};

// Explores the grid's component; the result is its hardest state's number of moves.
int Evaluate(const GridRecord& g, Worker& w) {
  State start;
  MakePuzzle(g, w.P, start);
  ExploreComponent(w.P, start, w.Space, w.Comp, ComponentLimit);
  return w.Comp.Hardest;
}

// The grid of one of the explored component's states that need `moves` moves.
GridRecord StateWith(const GridRecord& g, Worker& w, int moves, Rng& rng) {
  std::vector<size_t> at;
  for (size_t j = 0; j < w.Comp.States.size(); ++j)
    if (w.Comp.Moves[j] == moves) at.push_back(j);
  GridRecord out = g;
  ApplyState(w.P, w.Comp.States[at[rng.Below(static_cast<int>(at.size()))]], out);
  return out;
}

struct Found {
  GridRecord Grid;
  int Moves = 0;
};

// Climbs towards harder components: mutate the hardest state of the current one and keep
// the change unless it makes the component easier; start afresh when nothing improves.
// Stops at the first component with a state needing `moves` moves and returns that state;
// with `moves` 0 it runs `budget` evaluations (and on until one reaches ExpertLeast) and
// returns the hardest state of the hardest component seen.
Found Climb(int moves, long budget, Rng& rng, Worker& w) {
  GridRecord best;
  int bestScore = 0;
  long evals = 0;
  auto consider = [&](const GridRecord& g, int s) {
    ++evals;
    if (moves) return s >= moves;
    if (s > bestScore) {
      bestScore = s;
      best = StateWith(g, w, s, rng);
    }
    return evals >= budget && bestScore >= ExpertLeast;
  };
  for (;;) {
    GridRecord cur = RandomGrid(rng);
    int score = Evaluate(cur, w);
    if (consider(cur, score)) return moves ? Found{StateWith(cur, w, moves, rng), moves} : Found{best, bestScore};
    if (score) cur = StateWith(cur, w, score, rng);
    for (int stall = 0; stall < 40; ++stall) {
      GridRecord cand = cur;
      Mutate(cand, rng);
      int s = Evaluate(cand, w);
      if (consider(cand, s)) return moves ? Found{StateWith(cand, w, moves, rng), moves} : Found{best, bestScore};
      if (s > score) stall = 0;
      if (s >= score && s) {
        score = s;
        cur = StateWith(cand, w, s, rng);
      }
    }
  }
}

// Block letters in reading order of the blocks' first cells: short blocks A to K, long ones
// M to P, the red block L.
GridRecord Relabel(const GridRecord& g) {
  struct Item { int Key; BlockRecord B; bool Long; };
  std::vector<Item> items;
  for (int k = 1; k <= BlockCount; ++k)
    if (k != RedBlock && BlockPresent(g, k)) {
      const BlockRecord& b = g.Blocks[k - 1];
      items.push_back({b.Row * 8 + b.Column, b, k > RedBlock});
    }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Key < b.Key; });
  GridRecord out;
  out.Blocks[RedBlock - 1] = g.Blocks[RedBlock - 1];
  int nextShort = 1, nextLong = 13;
  for (const Item& it : items) out.Blocks[(it.Long ? nextLong++ : nextShort++) - 1] = it.B;
  return out;
}

// Two grids are the same puzzle when their blocks cover the same cells the same way.
std::string Signature(const GridRecord& g) {
  std::vector<int> parts;
  for (int k = 1; k <= BlockCount; ++k)
    if (BlockPresent(g, k)) {
      const BlockRecord& b = g.Blocks[k - 1];
      parts.push_back((k == RedBlock) << 12 | BlockLength(k) << 10 | (b.Vertical != 0) << 8 | b.Row << 4 | b.Column);
    }
  std::sort(parts.begin(), parts.end());
  return std::string(reinterpret_cast<const char*>(parts.data()), parts.size() * sizeof(int));
}

constexpr long ExpertBudget = 500;  // evaluations spent on each Expert grid

// The cores this process may run on (a taskset or container may allow fewer than exist).
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}  // evaluations spent on each Expert grid

uint64_t SlotSeed(uint64_t seed, int slot, int attempt) {
  Rng r{seed};
  r.S ^= (static_cast<uint64_t>(slot) << 32 | static_cast<uint32_t>(attempt)) * 0xD6E8FEB86659FD93ull;
  return r.Next();
}

}  // namespace

std::vector<GridTarget> PlanGrids(int count) {
  // The bands of optimal moves of the first three levels; each level's grids are spread over
  // its band. Expert grids are as hard as the search finds (0 here).
  static const int Low[4] = {4, 12, 20, 0};
  static const int High[4] = {11, 19, 29, 0};
  std::vector<GridTarget> plan;
  for (int level = 1; level <= 4; ++level) {
    int m = count / 4 + (level <= count % 4 ? 1 : 0);
    for (int j = 0; j < m; ++j) {
      int lo = Low[level - 1], hi = High[level - 1];
      int moves = m == 1 ? lo : lo + ((hi - lo) * j + (m - 1) / 2) / (m - 1);
      plan.push_back(GridTarget{level, moves});
    }
  }
  return plan;
}

std::vector<GridRecord> GenerateGrids(int count, uint64_t seed, int threads) {
  std::vector<GridTarget> plan = PlanGrids(count);
  std::vector<GridRecord> grids(plan.size());
  std::vector<int> attempt(plan.size(), 0);
  std::vector<int> todo(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) todo[i] = static_cast<int>(i);
  if (threads <= 0) threads = UsableCores();
  while (!todo.empty()) {
    std::atomic<size_t> next{0};
    auto work = [&] {
      Worker w;
      for (size_t t; (t = next++) < todo.size();) {
        int slot = todo[t];
        Rng rng{SlotSeed(seed, slot, attempt[slot])};
        Found f = Climb(plan[slot].Moves, ExpertBudget, rng, w);
        GridRecord g = Relabel(f.Grid);
        g.ExpertMoves = static_cast<uint8_t>(f.Moves);
        g.Level = static_cast<uint8_t>(plan[slot].Level);
        grids[slot] = g;
      }
    };
    std::vector<std::thread> pool;
    int n = std::min<int>(threads, static_cast<int>(todo.size()));
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    // A grid that repeats an earlier one is made again from its slot's next seed.
    std::set<std::string> seen;
    todo.clear();
    for (size_t i = 0; i < grids.size(); ++i)
      if (!seen.insert(Signature(grids[i])).second) {
        ++attempt[i];
        todo.push_back(static_cast<int>(i));
      }
  }
  // Expert grids in the order of their moves, as the other levels are.
  auto expert = std::find_if(grids.begin(), grids.end(), [](const GridRecord& g) { return g.Level == 4; });
  std::stable_sort(expert, grids.end(),
                   [](const GridRecord& a, const GridRecord& b) { return a.ExpertMoves < b.ExpertMoves; });
  return grids;
}

}  // namespace gridtool
