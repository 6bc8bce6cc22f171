/*
 * Shows the help text as pages of centred lines, each page ending in a pause. ShowRules clears the
 * screen once and runs three pages down it; ShowHelp shows those first, then clears again for the
 * page of keys. Nothing here reads or changes the game, so whoever calls it must redraw the grid
 * and deal with its clock.
 */
#include "game/help.h"

#include <initializer_list>

#include "door/io/control_codes.h"
#include "door/io/routing.h"

namespace game {

using namespace door;

namespace {
// Each page is its lines, centred one a row; a page ends with a pause.
void Page(std::initializer_list<const char*> lines) {
  // An empty string still takes a row, which gives the blank lines between the paragraphs.
  for (const char* line : lines) WriteCentredLine(line);
  PauseLine();
}
}  // namespace

void ShowRules() {
  ClearScreen();
  // The literals are split after \x10 because a hex escape takes in every hex digit that follows:
  // unsplit, C0A would become part of the character code.
  Page({
      "\x10" "C0AThe Object:",
      "\x10" "C0BTo slide the red block through the opening in the playing grid in the",
      "least number of moves and time. There is a time limit on each grid.",
      "Blocks can go Up and Down, or Left and Right, but not both.",
      "(The Red block can ONLY move left or right, not up or down!)",
      "",
      "\x10" "C0ASet Up:",
      "\x10" "C0BEach puzzle has a set up that places certain blocks in the",
      "grid, and you must move those blocks (left/right or up/down). Each",
      "puzzle is different in intensity and toughness. As you progress the",
      "puzzles get harder.",
      "",
  });
  Page({
      "\x10" "C0ATo Play:",
      "\x10" "C0BShift the blocks up and down, or left and right, until the",
      "path is cleared to make good your escape.",
      "",
      "\x10" "C0AOne Rule:",
      "\x10" "C0BNo lifting of blocks off the grid surface!",
      "",
  });
  Page({
      "\x10" "C0AIf You're Stuck:",
      "\x10" "C0BIf you find yourself hopelessly gridlocked, start over!",
      "",
      "\x10" "C0AIf Your Brain Stalls:",
      "\x10" "C0BPractice and patients!",
      "As a last resort you may obtain hints and solutions",
      "from Corvane.",
      "",
      "\x10" "C0AYou Still Don't Know What To Do:",
      "\x10" "C0BTry the Training Levels first!",
      "",
  });
}

void ShowHelp() {
  ShowRules();
  ClearScreen();
  // The rows of the keypad picture are padded to seven characters each so that centring keeps them
  // in line.
  Page({
      "\x10" "C0EChoose what block you want to move,",
      "then press the letter it corresponds with.",
      "",
      "Then use the arrow keys, or numeric keypad keys",
      "to move the block",
      "   8   ",
      "4     6",
      "   2   ",
      "Remember blocks can move only ONE way!",
      "Up and Down",
      "or",
      "Left and Right",
      "You can find how they move according to the letter listed",
      "under the Up/Down, Left/Right on the game menu.",
      "",
      "When you quit for the day your grid number is saved so the",
      "next time you log into the game, you' start where you left off.",
      "",
  });
}

}  // namespace game
