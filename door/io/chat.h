// The sysop's chat with the caller: a split screen, the sysop's window above and the caller's
// below, each under a name bar; both type at once, each key lands in the window of its
// keyboard. ESC from either side ends it, and both screens get back what they showed before.
#pragma once
#include <cstdint>

#include "pc/runtime/counted_string.h"

namespace door {

// The time text last shown in the caller's bar; kept from one chat to the next.
extern pc::CountedString<7> ChatTimeText;

void Chat();
void DrawChatScreen();
void UpdateChatClock();
// Clears a window's text rows and puts its cursor and line back to the start.
void ClearChatWindow(uint8_t window);

}  // namespace door
