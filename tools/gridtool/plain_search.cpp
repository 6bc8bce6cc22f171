/*
 * Finds the fewest moves by breadth-first search over boards kept as strings. MakeBoard paints the
 * start, each slide gives a new string, and the depth map serves both as the set of boards seen
 * and as their distance from the start. RedCanLeave is tested as each board is first reached,
 * which ends the search at the lowest depth.
 */
#include "tools/gridtool/plain_search.h"

#include <queue>
#include <string>
#include <unordered_map>

namespace gridtool {

namespace {

// A board is 36 characters, row by row: "." or the letter of the block on the cell.
using Board = std::string;

char& At(Board& b, int column, int row) { return b[(row - 1) * BoardSize + (column - 1)]; }

Board MakeBoard(const GridRecord& g) {
  Board b(BoardSize * BoardSize, '.');
  for (int k = 1; k <= BlockCount; ++k) {
    const BlockRecord& r = g.Blocks[k - 1];
    if (!r.Column) continue;
    for (int o = 0; o < BlockLength(k); ++o)
      At(b, r.Vertical ? r.Column : r.Column + o, r.Vertical ? r.Row + o : r.Row) = BlockLetter(k);
  }
  return b;
}

bool RedCanLeave(const Board& b) {
  // Red on columns 2-3 of row 3 ends at index 14, so 15 to 17 are tested; at column 6 nothing is
  // left to test.
  size_t last = b.find_last_of(BlockLetter(RedBlock));
  for (size_t i = last + 1; i % BoardSize != 0; ++i)
    if (b[i] != '.') return false;
  return true;
}

}  // namespace

int PlainOptimalMoves(const GridRecord& g) {
  Board start = MakeBoard(g);
  if (RedCanLeave(start)) return 1;
  std::unordered_map<Board, int> depth{{start, 0}};
  std::queue<Board> queue;
  queue.push(start);
  while (!queue.empty()) {
    Board b = queue.front();
    queue.pop();
    int d = depth[b];
    for (int k = 1; k <= BlockCount; ++k) {
      const BlockRecord& r = g.Blocks[k - 1];
      if (!r.Column) continue;
      char letter = BlockLetter(k);
      size_t first = b.find(letter), last = b.find_last_of(letter);
      int step = r.Vertical ? BoardSize : 1;
      // Slide one cell at a time in each direction; every distance reached is one move.
      for (int dir : {-1, +1}) {
        Board n = b;
        size_t head = dir < 0 ? first : last, tail = dir < 0 ? last : first;
        for (;;) {
          long to = static_cast<long>(head) + dir * step;
          if (to < 0 || to >= BoardSize * BoardSize) break;
          // Indexes 17 and 18 are neighbours but lie in rows 3 and 4, so a horizontal block must
          // stop there.
          if (!r.Vertical && to / BoardSize != static_cast<long>(head) / BoardSize) break;
          if (n[to] != '.') break;
          n[to] = letter;
          n[tail] = '.';
          head = to;
          tail += dir * step;
          if (depth.emplace(n, d + 1).second) {
            // d + 1 slides reach n, and the red block's exit is one more.
            if (RedCanLeave(n)) return d + 2;
            queue.push(n);
          }
        }
      }
    }
  }
  return 0;
}

}  // namespace gridtool
