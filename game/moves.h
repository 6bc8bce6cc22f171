// Block moves: one step of one block along its axis, and the red block's escape through the
// opening in the board's right edge.
#pragma once
#include <cstdint>

namespace game {

// Magnitude selects the axis, sign the direction.
constexpr int8_t StepLeft = -1;
constexpr int8_t StepRight = 1;
constexpr int8_t StepUp = -2;
constexpr int8_t StepDown = 2;

// The step a key of move mode asks of a block on its axis: "4" and "6" or the left and right
// arrows for a block that slides left and right, "8" and "2" or the up and down arrows for one
// that slides up and down; 0 for a key of the other axis or any other key. An arrow is the
// second code of an extended key.
int8_t KeyStep(char key, bool extended, bool vertical);

// Moves block k one cell if the cell it slides into is free and on the board (the red block
// slides on through the opening), then redraws the block, the time and the prompt.
void StepBlock(int k, int8_t d);
bool RedBlockOut();

}  // namespace game
