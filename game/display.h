// The board and its panel on the 80 x 25 screen: the frame with its opening at the left, the
// grid's figures, the block lists and the command prompt at column 40, drawn with cursor moves
// and short texts so the caller's terminal shows the same picture as the local screen.
#pragma once
#include <cstdint>

#include "pc/runtime/counted_string.h"

namespace game {

// Always 0: the panel shows a score of 0.
extern int32_t PanelScore;

uint8_t BlockColour(int k);

void DrawFrame();
void DrawBlock(int k);
void EraseCell(int c, int r);
void DrawBoard();
void DrawPanel();
void ShowTimeLeft();
void ShowCommandPrompt();
void ShowGrid(bool reload);

}  // namespace game
