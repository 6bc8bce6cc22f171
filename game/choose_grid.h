// The grid-choice menu: any grid from 1 up to the last one the caller has completed, until the
// caller enters 0.
#pragma once

namespace game {

void ChooseGrid();
void ShowNothingToReplay();

}  // namespace game
