// The grid tool's speed: the solver on the hardest generated grid and on the largest search
// found, each beside a plain breadth-first search over whole boards; and generating a file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/gridtool/generator.h"
#include "tools/gridtool/plain_search.h"
#include "tools/gridtool/solver.h"

using namespace gridtool;

namespace {

// The demo's grids (seed 1), made once.
const std::vector<GridRecord>& DemoGrids() {
  static const std::vector<GridRecord> grids = GenerateGrids(40, 1);
  return grids;
}

const GridRecord& HardestGrid() {
  static const GridRecord g = *std::max_element(
      DemoGrids().begin(), DemoGrids().end(),
      [](const GridRecord& a, const GridRecord& b) { return a.ExpertMoves < b.ExpertMoves; });
  return g;
}

// A grid from six rows of text: "." empty, letters A-P for blocks.
GridRecord FromRows(const std::vector<std::string>& rows) {
  GridRecord g;
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      char ch = rows[r - 1][c - 1];
      if (ch == '.') continue;
      BlockRecord& b = g.Blocks[ch - 'A'];
      if (!b.Column) b = BlockRecord{static_cast<uint8_t>(c), static_cast<uint8_t>(r), 0};
      else if (b.Column == c) b.Vertical = 1;
    }
  g.Level = 1;
  return g;
}

// A 51-move grid found by an earlier version of the generator: as hard as any known.
GridRecord FiftyOneMoveGrid() {
  return FromRows({"MABBC.", "MAD.CN", "M.DLLN", "OOOE.N", "..FEGG", "HHFII."});
}

// A grid that cannot be solved, found by searching for the layouts whose solve visits the most
// states (91,307): the solver has to exhaust the whole component.
GridRecord LargestSearchGrid() {
  return FromRows({"BB....", "H...AA", "HLLM..", "FF.MDP", "CC.MDP", "EE.KKP"});
}

void Solver(benchmark::State& state, const GridRecord& g) {
  Puzzle p;
  State start;
  MakePuzzle(g, p, start);
  SearchSpace space;
  Solution s;
  for (auto _ : state) {
    s = Solve(p, start, space);
    benchmark::DoNotOptimize(s.Moves.data());
  }
  state.counters["moves"] = static_cast<double>(s.Moves.size());
  state.counters["states"] = static_cast<double>(s.StatesSeen);
}

void Plain(benchmark::State& state, const GridRecord& g) {
  int moves = 0;
  for (auto _ : state) {
    moves = PlainOptimalMoves(g);
    benchmark::DoNotOptimize(moves);
  }
  state.counters["moves"] = moves;
}

void BM_SolveHardestGenerated(benchmark::State& state) { Solver(state, HardestGrid()); }
void BM_PlainSearchHardestGenerated(benchmark::State& state) { Plain(state, HardestGrid()); }
void BM_SolveFiftyOneMoves(benchmark::State& state) { Solver(state, FiftyOneMoveGrid()); }
void BM_PlainSearchFiftyOneMoves(benchmark::State& state) { Plain(state, FiftyOneMoveGrid()); }
void BM_SolveLargestSearch(benchmark::State& state) { Solver(state, LargestSearchGrid()); }
void BM_PlainSearchLargestSearch(benchmark::State& state) { Plain(state, LargestSearchGrid()); }

// `generate --count 40` on two threads, as on a two-core machine.
void BM_Generate40OnTwoThreads(benchmark::State& state) {
  int hardest = 0;
  for (auto _ : state) {
    std::vector<GridRecord> grids = GenerateGrids(40, static_cast<uint64_t>(state.range(0)), 2);
    for (const GridRecord& g : grids) hardest = std::max<int>(hardest, g.ExpertMoves);
  }
  state.counters["hardest"] = hardest;
}

BENCHMARK(BM_SolveHardestGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchHardestGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveFiftyOneMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchFiftyOneMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveLargestSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchLargestSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate40OnTwoThreads)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
