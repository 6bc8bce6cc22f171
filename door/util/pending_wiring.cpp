// Stand-ins for the modules named in pending_wiring.h: each does the least that keeps the
// program running. Not the real thing.
#include "door/util/pending_wiring.h"

void EmptySavedScreens() {}
void SaveScreen(uint8_t) {}
void RestoreScreen(uint8_t) {}
