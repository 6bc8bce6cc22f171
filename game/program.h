// The program's entry and its main routine: the start-ups in their order, the info file
// read into the door state, the caller's player record loaded.
#pragma once

namespace game {

void ProgramEntry();
void RunExtension();

}  // namespace game
