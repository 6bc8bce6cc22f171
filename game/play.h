// Playing one grid: the commands at the prompt, steering one block with the arrow or number
// keys, the grid's time limit, and the end by escape, time-up or leaving.
#pragma once
#include <cstdint>

#include <string_view>

namespace game {

// Seconds for a grid, by the player's speed class and the grid's level (each taken as 1-4).
int32_t TimeLimitTable(uint8_t speedClass, uint8_t level);

void PlayGrid();
void StartGrid();
void SteerBlock(int k);
// Waits for one of the valid keys (in upper case); CR gives the default unless that is a
// blank. Returns early, with whatever key came last, when the grid's time is up.
char ReadGameKey(char defaultKey, std::string_view valid, std::string_view prompt);
bool GridTimeUp();
void ShowTimeUp();

}  // namespace game
