/*
 * Turns keys into steps and carries a step out on the grid record, the board and the screen
 * together. KeyStep gives a step only for the block's own axis, and StepBlock relies on that: it
 * does not check the axis again. RedBlockOut then tells from the record whether the red block has
 * left.
 */
#include "game/moves.h"

#include "game/display.h"
#include "game/grid.h"
#include "pc/bios/keyboard.h"

namespace game {

int8_t KeyStep(char key, bool extended, bool vertical) {
  const uint8_t k = uint8_t(key);
  // Telling the two kinds of code apart matters: the up arrow's scan code, 72, is also the letter
  // H.
  auto is = [&](char digit, uint8_t arrow) { return k == (extended ? arrow : uint8_t(digit)); };
  if (vertical) {
    if (is('8', pc::scan::Up)) return StepUp;
    if (is('2', pc::scan::Down)) return StepDown;
  } else {
    if (is('4', pc::scan::Left)) return StepLeft;
    if (is('6', pc::scan::Right)) return StepRight;
  }
  return 0;
}

void StepBlock(int k, int8_t d) {
  BlockRecord& b = Block(k);
  const int c = b.Column, r = b.Row;
  const int len = BlockLength(k);
  // 5 for a block of two cells, 4 for one of three.
  const int last = 7 - len;  // the largest first-cell position on the board
  const uint8_t block = uint8_t(k);
  switch (d) {
    case StepRight:
      // From column 5 the red block goes to 6 and then 7, clearing one cell each time; at 7 it is
      // out.
      if (k == RedBlock && c >= 5) {
        // The opening is always open; the red block's cells beyond column 6 are not stored.
        if (c < 7) {
          SetBoardCell(c, r, 0);
          EraseCell(c, r);
          b.Column = uint8_t(c + 1);
        }
      } else if (c < last && BoardCell(c + len, r) == 0) {
        SetBoardCell(c + len, r, block);
        SetBoardCell(c, r, 0);
        EraseCell(c, r);
        b.Column = uint8_t(c + 1);
      }
      break;
    case StepLeft:
      if (c > 1 && BoardCell(c - 1, r) == 0) {
        SetBoardCell(c - 1, r, block);
        // For a red block at column 6 this is column 7, which SetBoardCell ignores.
        SetBoardCell(c + len - 1, r, 0);
        EraseCell(c + len - 1, r);
        b.Column = uint8_t(c - 1);
      }
      break;
    case StepDown:
      if (r < last && BoardCell(c, r + len) == 0) {
        SetBoardCell(c, r + len, block);
        SetBoardCell(c, r, 0);
        EraseCell(c, r);
        b.Row = uint8_t(r + 1);
      }
      break;
    case StepUp:
      if (r > 1 && BoardCell(c, r - 1) == 0) {
        SetBoardCell(c, r - 1, block);
        SetBoardCell(c, r + len - 1, 0);
        EraseCell(c, r + len - 1);
        b.Row = uint8_t(r - 1);
      }
      break;
    default:
      break;
  }
  DrawBlock(k);
  ShowTimeLeft();
  ShowCommandPrompt();
}

bool RedBlockOut() { return Block(RedBlock).Column > 6; }

}  // namespace game
