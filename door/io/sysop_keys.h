// The sysop's function keys, read from the local keyboard while the door is open: F1-F6
// choose a status page, F7 and F8 give or take a minute of the caller's time, F9 starts the
// chat, F10 throws the caller out. Any other extended key goes on to the program.
#pragma once
#include <cstdint>

namespace door {

// Called by GetKey with the 0 of a local extended key.
void SysopKey(uint8_t key);

}  // namespace door
