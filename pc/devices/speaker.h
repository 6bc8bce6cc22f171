// The PC speaker: Sound starts a tone, NoSound ends it (the host plays it for as long as it
// sounded).
#pragma once

namespace pc {

void Sound(unsigned hz);
void NoSound();

}  // namespace pc
