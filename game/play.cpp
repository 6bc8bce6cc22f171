/*
 * Runs one grid from its first drawing to escape, time-up or leaving. PlayGrid loops over
 * single-key commands and hands a block letter to SteerBlock, which loops over move keys until the
 * move ends or the red block is out. Both read through ReadGameKey, which also redraws the time
 * and stops insisting on a valid key once the grid's timer has run out. They share Game, Grid and
 * Player, and StartGrid must have set the timer before either loop reads a key.
 */
#include "game/play.h"

#include <algorithm>
#include <string>

#include "door/io/control_codes.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/util/text.h"
#include "game/display.h"
#include "game/game_state.h"
#include "game/grid.h"
#include "game/help.h"
#include "game/moves.h"
#include "game/player_file.h"

namespace game {

using namespace door;

namespace {
constexpr char Esc = 27;
constexpr char Enter = 13;

bool OneOf(char c, std::string_view valid) { return valid.find(c) != std::string_view::npos; }
}  // namespace

int32_t TimeLimitTable(uint8_t speedClass, uint8_t level) {
  // A speed class or level outside 1-4 (an empty grid file's level 0) plays as the nearest.
  const int s = std::clamp<int>(speedClass, 1, 4), l = std::clamp<int>(level, 1, 4);
  // Speed class 2 at level 3 gets 300 - 30 * 5 = 150 seconds; the limits run from 240 down to 60.
  return 300 - 30 * (s + l);
}

bool GridTimeUp() { return TimerExpired(Game.GridTimer); }

void ShowTimeUp() {
  ClearScreen();
  WriteCentredLine("Your time is up for this grid. Please try again!");
  PauseLine();
}

void StartGrid() {
  ShowGrid(true);
  StartTimer(Game.GridTimer, TimeLimitTable(Player.SpeedClass, Grid.Level));
}

char ReadGameKey(char defaultKey, std::string_view valid, std::string_view prompt) {
  WriteText(prompt);
  char key;
  do {
    ShowTimeLeft();
    key = UpperChar(char(GetKey()));
    if (defaultKey != ' ' && key == Enter) key = defaultKey;
  } while (!OneOf(key, valid) && !GridTimeUp());
  WriteLine("");
  return key;
}

void SteerBlock(int k) {
  if (RedBlockOut()) return;
  ++Game.MoveCount;  // a move is the choice of a block, however far it then slides
  MoveCursor(40, 16);
  SetForeground(BlockColour(k));
  WriteText(std::string("\x10ZMoving Block ") + BlockLetter(k));
  MoveCursor(40, 17);
  WriteText("Press ENTER to end move.");
  const bool vertical = Block(k).Vertical != 0;
  static constexpr char moveKeys[] = {'4', '8', '6', '2', 'Q', Esc, 0, Enter};
  // The length is passed because the list contains a 0, where a plain C string would end and lose
  // Enter.
  const std::string_view valid(moveKeys, sizeof moveKeys);
  char ch;
  do {
    MoveCursor(40, 5);
    WriteText("\x10" "C0BMoves : \x10" "C0D\x10Z" + std::to_string(Game.MoveCount));
    ShowCommandPrompt();
    ch = ReadGameKey(' ', valid, "");
    const bool extended = ch == 0;
    // An extended key: its second code (in upper case, as every key here) says which arrow.
    if (extended && KeyReady()) ch = UpperChar(char(GetKey()));
    const int8_t step = KeyStep(ch, extended, vertical);
    if (step != 0) StepBlock(k, step);
    if (RedBlockOut()) return;
  } while (ch != Enter && ch != Esc && ch != 'Q');
  MoveCursor(40, 16);
  WriteText("\x10Z");
  MoveCursor(40, 17);
  WriteText("\x10Z");
  ClearLines(1, 21, 22);
}

void PlayGrid() {
  if (Player.PlayerName.Empty()) return;  // no record loaded: nothing to play
  Game.ClockShown = true;
  StartGrid();
  for (;;) {
    WriteCentredLine("\x10Y22\x10" "C0BPress the LETTER of the block you wish to move.\x10" "C07");
    ShowCommandPrompt();
    std::string valid;
    char key;
    do {
      ShowTimeLeft();
      key = ' ';
      valid = BlockLetters().Str() + "XRS?" + Esc;
      if (KeyReady()) key = ReadGameKey(' ', valid, "");
      // A key already read is dropped here: time-up is handled below before any command.
      if (GridTimeUp()) break;
    } while (!OneOf(key, valid));
    if (GridTimeUp()) {
      ShowTimeUp();
      return;
    }
    if (key >= 'A' && key <= 'P') {
      WriteLine("\x10Y22\x10Z\x10" "C07");
      // 'L' is 76, so it steers block 12, the red one.
      SteerBlock(key - 64);
    }
    if (key == 'R') ShowGrid(false);
    if (key == '?') {
      // The clock stands still during help.
      const int32_t s = TimerSecondsLeft(Game.GridTimer);
      ShowHelp();
      ShowGrid(false);
      // Started only after the redraw, so neither the help nor the drawing costs the player time.
      StartTimer(Game.GridTimer, s);
    }
    if (key == 'S') ShowGrid(true);
    ClearLines(1, 21, 24);
    // Tested before the next pass looks at the clock, so an escape counts even if the time ran out
    // during the move.
    if (RedBlockOut()) break;
    if (key == Esc || key == 'X') return;
  }
  DrawPanel();
  ClearLines(1, 21, 24);
  MoveCursor(1, 21);
  WriteCentredLine("\x10" "C0EYou finished this grid.");
  PauseLine();
}

}  // namespace game
