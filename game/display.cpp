/*
 * Draws the puzzle as text, with the framed board on the left and a status panel from column 40.
 * ShowGrid clears the screen, then draws board and panel from the block records and game state;
 * the smaller routines repaint one part in place. A board cell is three characters wide and high
 * and starts at 3 * cell - 1, so cell 1 covers 2 to 4 and cell 6 covers 17 to 19, just inside the
 * frame.
 */
#include "game/display.h"

#include <string>

#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/timers.h"
#include "game/game_state.h"
#include "game/grid.h"
#include "pc/machine/load.h"

namespace game {

using namespace door;

int32_t PanelScore = 0;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { PanelScore = 0; });

constexpr uint8_t Colours[BlockCount] = {10, 15, 9, 12, 5, 2, 3, 7, 14, 6, 11, 4, 14, 13, 1, 3};

// Screen places of the board are bytes; a broken grid may compute places off the screen, which
// the terminal clips.
void TextAt(int x, int y, std::string_view text) {
  MoveCursor(uint8_t(x), uint8_t(y));
  WriteText(text);
}

const std::string Body3 = "\xB1\xB1\xB1";
}  // namespace

// Blocks count from 1, the table from 0: block 4 takes entry 3, colour 12. A number outside the
// range gives 0.
uint8_t BlockColour(int k) { return k >= 1 && k <= BlockCount ? Colours[k - 1] : 0; }

void DrawFrame() {
  SetForeground(9);
  TextAt(1, 1, "\xC9");
  TextAt(1, 20, "\xC8");
  TextAt(20, 1, "\xBB");
  TextAt(20, 20, "\xBC");
  for (int i = 2; i <= 19; ++i) {
    TextAt(i, 1, "\xCD");
    TextAt(i, 20, "\xCD");
  }
  for (int i = 2; i <= 19; ++i) {
    TextAt(1, i, "\xBA");
    // The opening beside board row 3: open from screen row 8 to 10.
    const char* right = i == 7 ? "\xD0" : i == 11 ? "\xD2" : (i >= 8 && i <= 10) ? " " : "\xBA";
    TextAt(20, i, right);
  }
}

// The letter goes only in the middle of the block's first cell, its top or left end. A vertical
// block of length 3 at row 2 fills screen rows 5 to 13, with its letter on row 6.
void DrawBlock(int k) {
  const BlockRecord& b = Block(k);
  const int x = 3 * b.Column - 1, y = 3 * b.Row - 1;
  SetForeground(BlockColour(k));
  TextAt(x, y, Body3);
  TextAt(x, y + 1, std::string("\xB1") + BlockLetter(k) + "\xB1");
  TextAt(x, y + 2, Body3);
  for (int cell = 1; cell < BlockLength(k); ++cell)
    for (int line = 0; line < 3; ++line) {
      if (b.Vertical) TextAt(x, y + 3 * cell + line, Body3);
      else TextAt(x + 3 * cell, y + line, Body3);
    }
}

// Paints black on black, then puts the caller's colours back, so erasing doesn't disturb text
// written next.
void EraseCell(int c, int r) {
  const uint8_t back = Door.Background, fore = Door.Foreground;
  SetColours(0, 0);
  for (int line = 0; line < 3; ++line) TextAt(3 * c - 1, 3 * r - 1 + line, "\xDB\xDB\xDB");
  SetColours(back, fore);
}

void DrawBoard() {
  DrawFrame();
  for (int k = 1; k <= BlockCount; ++k)
    if (Block(k).Column != 0) DrawBlock(k);
}

void DrawPanel() {
  ShowTimeLeft();
  // The literals are split after \x10 because C and the digits after it would otherwise be read as
  // part of the hex escape.
  TextAt(40, 1, "\x10" "C03Expert Moves : \x10" "C05" + std::to_string(Grid.ExpertMoves));
  TextAt(40, 2, "\x10" "C0BLevel : \x10" "C0D\x10Z" + std::string(LevelName(Grid.Level)));
  TextAt(40, 3, "\x10" "C0BGrid  : \x10" "C0D\x10Z" + std::to_string(Game.GridNumber));
  TextAt(40, 4, "\x10" "C0BScore : \x10" "C0D\x10Z" + std::to_string(PanelScore));
  TextAt(40, 5, "\x10" "C0BMoves : \x10" "C0D\x10Z" + std::to_string(Game.MoveCount));
  TextAt(40, 6, "\x10" "C0BTime  : \x10" "C0D");
  TextAt(40, 7, "\x10" "C06Up/Down");
  TextAt(40, 9, "\x10" "C0ELeft/Right");
  // Under each axis the letters of the blocks that slide along it, in their colours.
  int upDown = 42, leftRight = 42;
  for (int k = 1; k <= BlockCount; ++k) {
    const BlockRecord& b = Block(k);
    if (b.Column == 0 || b.Row == 0) continue;
    // A reference, so the step of 2 below advances only the row of letters this block belongs to.
    int& x = b.Vertical ? upDown : leftRight;
    MoveCursor(uint8_t(x), b.Vertical ? 8 : 10);
    SetForeground(BlockColour(k));
    WriteText(std::string(1, BlockLetter(k)));
    x += 2;
  }
  TextAt(40, 12,
         "\x10" "C0AE\x10" "C0CX\x10" "C0Ait, \x10" "C0CR\x10" "C0Aedraw, \x10" "C0CS\x10"
         "C0Atart over, \x10" "C0C?\x10" "C0A Help.");
  TextAt(40, 13, "");
  ShowCommandPrompt();
}

// Writes only when the seconds have changed, so it can be called repeatedly, and returns the
// cursor to where it was.
void ShowTimeLeft() {
  if (!Game.ClockShown) return;
  const int32_t s = TimerSecondsLeft(Game.GridTimer);
  if (s == Game.TimeShown) return;
  uint8_t column, row;
  GetCursorXY(column, row);
  Game.TimeShown = s;
  // The trailing space wipes the digit left over when the number gets shorter, as from 100 to 99.
  TextAt(48, 6, "\x10Z\x10" "C0D" + std::to_string(s) + " ");
  MoveCursor(column, row);
}

void ShowCommandPrompt() { TextAt(40, 14, "\x10" "C07Your Command : "); }

void ShowGrid(bool reload) {
  ClearScreen();
  if (reload) {
    ResetBoard();
    PlaceAllBlocks();
  }
  DrawBoard();
  DrawPanel();
  // Written unconditionally: after the clear, ShowTimeLeft would leave the place blank if the
  // clock is off or the second unchanged.
  TextAt(48, 6, "\x10Z\x10" "C0D" + std::to_string(TimerSecondsLeft(Game.GridTimer)) + " ");
}

}  // namespace game
