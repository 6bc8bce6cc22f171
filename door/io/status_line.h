// The sysop's status line on the last row of the local screen, which the caller never sees:
// the caller's name, one of several pages in the middle, the caller's time left at the right.
// It is repainted only when the page changes; its clock on every eleventh update. Every
// update also runs the carrier and time checks.
#pragma once
#include <cstdint>

#include "door/util/text.h"
#include "door/util/timers.h"
#include "pc/runtime/counted_string.h"

namespace door {

struct StatusLineRecord {
  uint8_t ShownStatusPage = 255;  // the page now painted; 255 before the first paint
  TickTimer StatusPageTimer;      // a chosen page goes back to the default after 10 s
  uint8_t ClockCountdown = 10;    // updates left until the clock is repainted
  pc::CountedString<7> TimeText;  // the time left as last painted (" 120:00" etc.)
  int32_t TimeTextSeconds = -1;   // the seconds TimeText shows (-1: none yet)
  bool InChat = false;            // the chat is running
};
extern StatusLineRecord StatusLine;

// The library line of page 3.
constexpr const char* LibraryLine = "Gantry door library 7.0 by Corvane";

void UpdateStatusLine();
void ShowStatusClock();
String255 StatusPageText(uint8_t page);
// The name of the door state's GraphicsMode, as page 2 shows it.
String255 GraphicsModeName();

}  // namespace door
