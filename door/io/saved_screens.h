// Saved screens: copies of the sysop's screen with the console state that goes with them,
// kept in a list by a small id. The local screen is copied to and from video memory; the
// caller's screen is rebuilt by sending the saved characters and colours.
//
// Ids in use: 0 the screen found at start-up, 2 the screen under the chat. Exit handling can
// also restore id 1, which nothing saves.
#pragma once
#include <cstdint>

#include "pc/bios/video.h"

namespace door {

struct SavedScreen {
  uint8_t ScreenId;
  uint8_t Cells[pc::TextBytes];  // 80 x 25 cells, character then attribute, row by row
  uint8_t CursorColumn;          // in the local text window
  uint8_t CursorRow;
  uint8_t SavedForeground;       // the console's attribute split: foreground (+128 blink)
  uint8_t SavedBackground;
  uint16_t SavedCursorShape;
  uint8_t SavedCursorVisible;
  uint8_t SavedBorder;
  SavedScreen* Next;
};

// The list head; records live on the heap until the program ends.
extern SavedScreen* SavedScreens;

void SaveScreen(uint8_t id);
void RestoreScreen(uint8_t id);
// The list made empty (the utilities' start-up).
void EmptySavedScreens();
// Gives every record back to the heap; the door's exit step does this once it has restored
// the screen it found, the last use of a saved screen.
void FreeSavedScreens();

}  // namespace door
