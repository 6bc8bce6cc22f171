// Which multitasker the door runs under, found once at start, and the idle step that hands
// the rest of a time slice back to it on every 50th pass of a waiting loop.
#pragma once
#include <cstdint>

#include "pc/runtime/counted_string.h"

namespace door {

// 0 none, 1 OS/2 DOS box, 2 DESQview, 3 Windows, 4 DoubleDOS (never detected).
extern uint8_t MultitaskerKind;
extern uint8_t IdleCount;

void DetectMultitasker();
void GiveUpTimeSlice();
// "OS/2", "DV", "WIN", "2DOS"; empty when none.
pc::CountedString<4> MultitaskerName();
// The start-up banner's line for the kind (35 characters, framed); empty when none.
pc::CountedString<35> MultitaskerBanner();
void IdleStep();

}  // namespace door
