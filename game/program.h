// The program's entry and its main routine: the start-ups in their order, the info file
// read into the door state, the caller's player record loaded.
#pragma once
#include <cstdint>

#include "pc/counted_string.h"

extern pc::CountedString<79> InfoFilePath;  // full path of the info file
extern pc::CountedString<79> GridFileName;  // "GRID.DAT", in the current directory
extern uint16_t PlayerRecordNumber;         // the caller's record in the player file
extern uint16_t GridNumber;                 // the grid being played; 1 at first

void ProgramEntry();
void RunExtension();
