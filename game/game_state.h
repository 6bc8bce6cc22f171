// The game's state for the whole run: where its files are, the caller's record, the grid being
// played and the play loop's count and clock. Every part of the game reads it; it reads nothing
// of the game.
#pragma once
#include <cstdint>

#include "door/util/timers.h"
#include "pc/runtime/counted_string.h"

namespace game {

struct GameState {
  pc::CountedString<79> InfoFilePath;  // full path of the info file
  pc::CountedString<79> GridFileName;  // "GRID.DAT", in the current directory
  uint16_t PlayerRecordNumber = 0;     // the caller's record in the player file
  uint16_t GridNumber = 1;             // the grid being played; 1 at first
  uint8_t MoveCount = 0;               // wraps from 255 to 0
  door::TickTimer GridTimer;
  bool ClockShown = false;  // set by the first grid played
  int32_t TimeShown = 0;    // the seconds last drawn
};

extern GameState Game;

}  // namespace game
