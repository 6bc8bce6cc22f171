// The sysop's copy of the caller's terminal: every character shown locally passes through
// AnsiPutChar, which turns the ANSI sequences the door sends to the caller into cursor moves,
// colour changes and clears on the local text window, and prints everything else. A sequence
// it does not understand is printed as text, without its ESC.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "pc/counted_string.h"

// 0 text, 1 after ESC, 2 after ESC "[", 3 just after a ";", 4 inside a number.
extern uint8_t AnsiState;
// What came since the ESC (not the ESC itself), for printing an abandoned sequence.
extern pc::CountedString<10> AnsiRaw;
extern pc::CountedString<5> AnsiParamText[5];
extern uint8_t AnsiParamIndex;  // 1-5: the parameter being collected
extern int16_t AnsiParam[5];
extern bool AnsiParamMissing[5];
// Rendition flags; while Reverse is on the current attribute is held with its halves swapped.
extern bool Reverse;
extern bool Bold;
extern bool Blink;
extern uint8_t SavedColumn;
extern uint8_t SavedRow;
// The open port that cursor position reports go to; none in local mode.
extern PortHandle ReportPort;
extern uint16_t AnsiColumns;
extern uint16_t AnsiRows;

// The bell and the clear-screen action (form feed, ESC [ 2 J); the start-up points them at
// Beep and ClearWindow, as they are at load.
extern void (*AnsiBellHook)();
extern void (*AnsiClearHook)();

void AnsiPutChar(char c);
bool AnsiInSequence();
void AnsiReset();
void SetReportPort(PortHandle port);
