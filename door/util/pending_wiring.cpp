// Stand-ins for the modules named in pending_wiring.h: each does the least that keeps the
// program running. Not the real thing.
#include "door/util/pending_wiring.h"

void HandPortBack() {}
