// Block moves: one step of one block along its axis, and the red block's escape through the
// opening in the board's right edge.
#pragma once
#include <cstdint>

// Magnitude selects the axis, sign the direction.
constexpr int8_t StepLeft = -1;
constexpr int8_t StepRight = 1;
constexpr int8_t StepUp = -2;
constexpr int8_t StepDown = 2;

// Moves block k one cell if the cell it slides into is free and on the board (the red block
// slides on through the opening), then redraws the block, the time and the prompt.
void StepBlock(int k, int8_t d);
bool RedBlockOut();
