// The sysop's copy of the caller's terminal: every character shown locally passes through
// AnsiPutChar, which turns the ANSI sequences the door sends to the caller into cursor moves,
// colour changes and clears on the local text window, and prints everything else. A sequence
// it does not understand is printed as text, without its ESC.
#pragma once
#include <cstdint>

#include "door/serial/port_driver.h"
#include "door/util/local_screen.h"
#include "pc/runtime/counted_string.h"

namespace door {

// The interpreter's whole state, one record for the run.
struct AnsiTerminalRecord {
  // 0 text, 1 after ESC, 2 after ESC "[", 3 just after a ";", 4 inside a number.
  uint8_t AnsiState = 0;
  // What came since the ESC (not the ESC itself), for printing an abandoned sequence.
  pc::CountedString<10> AnsiRaw;
  pc::CountedString<5> AnsiParamText[5];
  uint8_t AnsiParamIndex = 1;  // 1-5: the parameter being collected
  int16_t AnsiParam[5] = {};
  bool AnsiParamMissing[5] = {};
  // Rendition flags; while Reverse is on the current attribute is held with its halves swapped.
  bool Reverse = false;
  bool Bold = false;
  bool Blink = false;
  uint8_t SavedColumn = 1;
  uint8_t SavedRow = 1;
  // The open port that cursor position reports go to; none in local mode.
  PortHandle ReportPort = nullptr;
  uint16_t AnsiColumns = 80;
  uint16_t AnsiRows = 25;
  // The bell and the clear-screen action (form feed, ESC [ 2 J); the start-up points them at
  // Beep and ClearWindow, as they are at load.
  void (*AnsiBellHook)() = Beep;
  void (*AnsiClearHook)() = ClearWindow;
};
extern AnsiTerminalRecord AnsiTerminal;

void AnsiPutChar(char c);
bool AnsiInSequence();
void AnsiReset();
void SetReportPort(PortHandle port);

}  // namespace door
