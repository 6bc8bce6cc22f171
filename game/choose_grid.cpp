#include "game/choose_grid.h"

#include <string>

#include "door/call/line_input.h"
#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "game/game_state.h"
#include "game/play.h"
#include "game/player_file.h"

namespace game {

using namespace door;

namespace {
// The caller's name from the info file is shown as it stands: written as plain characters, a
// control code in it never recolours, clears, pauses or reroutes the output.
void WriteChoicePrompt() {
  const pc::CountedString<40> name = Door.UserFirstName;
  CentreCursor(40, "Your Choice, " + std::string(size_t(name.Length()), ' ') + "? ");
  WriteText("\x10" "C0BYour Choice, \x10" "C0D");
  for (char c : name.View()) EmitChar(c);
  WriteText("\x10" "C0B? ");
}
}  // namespace

void ShowNothingToReplay() {
  ClearScreen();
  WriteCentredLine("You have to complete a Grid to run this program.");
  WriteCentredLine("");
  PauseLine();
}

void ChooseGrid() {
  // Grids 1 to GridReached - 1 are completed; with no record loaded this is 65535.
  const uint16_t n = uint16_t(Player.GridReached - 1);
  if (n == 0) {
    ShowNothingToReplay();
    return;
  }
  int32_t choice;
  do {
    ClearScreen();
    WriteCentredLine("\x10" "C0D" + GetProgramName().Str());
    WriteCentredLine("");
    WriteCentredLine("\x10" "C0AYou can play any grid between");
    WriteCentredLine("\x10" "C0C1 \x10" "C0Aand \x10" "C0C" + std::to_string(n));
    WriteCentredLine("");
    WriteCentredLine("\x10" "C0AEnter the number of the grid to play, or \x10" "C0C0\x10" "C0A to Quit.");
    WriteChoicePrompt();
    WriteText("\x10" "C02");
    choice = NumberInput(0, 0, 0, 0, n);
    if (choice != 0) {
      Game.GridNumber = uint16_t(choice);
      PlayGrid();
    }
  } while (choice != 0);
  Game.GridNumber = 1;
}

}  // namespace game
