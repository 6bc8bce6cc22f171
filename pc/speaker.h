// The PC speaker and the run time's delay: Sound starts a tone, NoSound ends it (the host
// plays it for as long as it sounded), Delay waits a number of milliseconds of the clock.
#pragma once

namespace pc {

void Sound(unsigned hz);
void NoSound();
// Waits while the host may block: the program is only watching the clock.
void Delay(unsigned ms);

}  // namespace pc
