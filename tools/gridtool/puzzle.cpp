/*
 * Turns a grid into the tables and packed state that the solver works on, and a state back into a
 * grid. MakePuzzle works out beforehand what each block covers at every place, so a search only
 * looks up masks. ApplyState needs the Puzzle its state belongs to.
 */
#include "tools/gridtool/puzzle.h"

namespace gridtool {

static Cells PieceCell(const Piece& pc, int place, int offset) {
  int along = place + offset + 1;
  int line = pc.Line + 1;
  return pc.Vertical ? CellBit(line, along) : CellBit(along, line);
}

// Swapping column and row in CellBit numbers the cells by columns.
static Cells PieceCellAcross(const Piece& pc, int place, int offset) {
  int along = place + offset + 1;
  int line = pc.Line + 1;
  return pc.Vertical ? CellBit(along, line) : CellBit(line, along);
}


void MakePuzzle(const GridRecord& g, Puzzle& p, State& start) {
  p = Puzzle{};
  start = 0;
  int order[BlockCount];
  int n = 0;
  // The red block must be piece 0, since CanEscape and FindJam read its place there.
  order[n++] = RedBlock;
  for (int k = 1; k <= BlockCount; ++k)
    if (k != RedBlock && BlockPresent(g, k)) order[n++] = k;
  p.Count = 0;
  for (int j = 0; j < n; ++j) {
    int k = order[j];
    const BlockRecord& b = g.Blocks[k - 1];
    Piece& pc = p.Pieces[p.Count];
    pc.Block = static_cast<uint8_t>(k);
    pc.Length = static_cast<uint8_t>(BlockLength(k));
    pc.Vertical = b.Vertical != 0;
    pc.Line = static_cast<uint8_t>((pc.Vertical ? b.Column : b.Row) - 1);
    pc.Last = static_cast<uint8_t>(BoardSize - pc.Length);
    int place = (pc.Vertical ? b.Row : b.Column) - 1;
    for (int q = 0; q <= pc.Last; ++q) {
      Cells c = 0;
      for (int o = 0; o < pc.Length; ++o) c |= PieceCell(pc, q, o);
      Cells a = 0;
      for (int o = 0; o < pc.Length; ++o) a |= PieceCellAcross(pc, q, o);
      p.Covers[p.Count][q] = c;
      p.CoversAcross[p.Count][q] = a;
    }
    p.LineShift[p.Count] = static_cast<uint8_t>(6 * pc.Line);
    start |= static_cast<State>(place) << (3 * p.Count);
    ++p.Count;
  }
  // Each weight is the product of the place counts before it: lengths 2, 3, 2 have 5, 4, 5 places
  // and weights 1, 5, 20.
  uint64_t radix = 1;
  for (int i = 0; i < p.Count; ++i) {
    p.Radix[i] = radix;
    radix *= p.Pieces[i].Last + 1u;
  }
  for (int q = 0; q < MaxPlace; ++q) {
    Cells c = 0;
    // At place 1 the red block covers columns 2-3, so 4 to 6 must be empty; at place 4 the mask is
    // 0.
    for (int col = q + 3; col <= BoardSize; ++col) c |= CellBit(col, OpeningRow);
    p.PathOut[q] = c;
  }
}

void ApplyState(const Puzzle& p, State s, GridRecord& g) {
  for (int i = 0; i < p.Count; ++i) {
    BlockRecord& b = g.Blocks[p.Pieces[i].Block - 1];
    int place = PlaceOf(s, i) + 1;
    if (p.Pieces[i].Vertical)
      b.Row = static_cast<uint8_t>(place);
    else
      b.Column = static_cast<uint8_t>(place);
  }
}

}  // namespace gridtool
