// The board as the solver sees it: each present block fixed to its row or column, its place
// along that line the only thing that changes. A state packs every block's place in 3 bits.
#pragma once
#include <cstdint>

#include "tools/gridtool/grid_file.h"

namespace gridtool {

using State = uint64_t;
using Cells = uint64_t;  // one bit per board cell, bit 6 * (row - 1) + (column - 1)

// The board is kept twice, by rows (as Cells) and by columns (bit 6 * (column - 1) + (row - 1)),
// so that the line of any piece is six adjacent bits of one of them.
struct Occupancy {
  Cells Rows = 0;
  Cells Columns = 0;
};

constexpr int MaxPlace = 5;  // places are 0-based: 0..4 for 2-cell blocks, 0..3 for 3-cell ones

struct Piece {
  uint8_t Block = 0;  // 1..16
  uint8_t Length = 0;
  bool Vertical = false;
  uint8_t Line = 0;  // 0-based row of a horizontal piece, column of a vertical one
  uint8_t Last = 0;  // highest place
};

struct Puzzle {
  int Count = 0;  // pieces; piece 0 is the red block
  Piece Pieces[BlockCount];
  Cells Covers[BlockCount][MaxPlace];   // cells a piece covers at each place, by rows
  Cells CoversAcross[BlockCount][MaxPlace];  // the same by columns
  uint8_t LineShift[BlockCount];        // where the piece's line starts in its board
  Cells PathOut[MaxPlace];              // row 3 cells right of the red block at each of its places
  uint64_t Radix[BlockCount];           // a piece's digit weight in the mixed-radix count of states
};

inline int PlaceOf(State s, int piece) { return static_cast<int>((s >> (3 * piece)) & 7); }
inline Cells CellBit(int column, int row) { return Cells{1} << (6 * (row - 1) + (column - 1)); }

inline Occupancy Occupied(const Puzzle& p, State s) {
  Occupancy o;
  for (int i = 0; i < p.Count; ++i) {
    o.Rows |= p.Covers[i][PlaceOf(s, i)];
    o.Columns |= p.CoversAcross[i][PlaceOf(s, i)];
  }
  return o;
}

// A state's number in mixed radix: below 5^12 * 4^4, 36 bits.
inline uint64_t StateKey(const Puzzle& p, State s) {
  uint64_t k = 0;
  for (int i = 0; i < p.Count; ++i) k += static_cast<uint64_t>(PlaceOf(s, i)) * p.Radix[i];
  return k;
}

// True when the red block can slide out through the opening in one move.
inline bool CanEscape(const Puzzle& p, State s, const Occupancy& o) { return (p.PathOut[PlaceOf(s, 0)] & o.Rows) == 0; }
inline bool CanEscape(const Puzzle& p, State s) { return CanEscape(p, s, Occupied(p, s)); }

// Builds the puzzle and start state of a grid whose layout is sound (see CheckLayout).
void MakePuzzle(const GridRecord& g, Puzzle& p, State& start);
// Puts the places of a state back into the grid's block records.
void ApplyState(const Puzzle& p, State s, GridRecord& g);

// Reach.T[length - 2][place][line]: the other places a piece can slide to along a line whose
// occupied cells are the six bits of `line` (the piece's own cells among them).
struct ReachTable {
  uint8_t T[2][MaxPlace][64];
  constexpr ReachTable() : T{} {
    for (int len = 2; len <= 3; ++len)
      for (int at = 0; at <= BoardSize - len; ++at)
        for (int line = 0; line < 64; ++line) {
          int r = 0;
          for (int q = at - 1; q >= 0 && !(line >> q & 1); --q) r |= 1 << q;
          for (int q = at + 1; q <= BoardSize - len && !(line >> (q + len - 1) & 1); ++q) r |= 1 << q;
          T[len - 2][at][line] = static_cast<uint8_t>(r);
        }
  }
};
inline constexpr ReachTable Reach;

// Calls f(piece, delta, next state, next occupancy) for every move from s: one piece slid
// any number of cells along its line (the red block within the board; leaving is CanEscape).
template <class F>
inline void ForEachMove(const Puzzle& p, State s, Occupancy o, F&& f) {  // o by value: f may grow its list
  for (int i = 0; i < p.Count; ++i) {
    const Piece& pc = p.Pieces[i];
    const int at = PlaceOf(s, i);
    const unsigned line = static_cast<unsigned>(((pc.Vertical ? o.Columns : o.Rows) >> p.LineShift[i]) & 63);
    unsigned reach = Reach.T[pc.Length - 2][at][line];
    const Cells rows = o.Rows ^ p.Covers[i][at], columns = o.Columns ^ p.CoversAcross[i][at];
    const State unit = State{1} << (3 * i);
    while (reach) {
      const int q = __builtin_ctz(reach);
      reach &= reach - 1;
      f(i, q - at, s + unit * static_cast<State>(q - at),
        Occupancy{rows | p.Covers[i][q], columns | p.CoversAcross[i][q]});
    }
  }
}

}  // namespace gridtool
