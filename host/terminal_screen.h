// A real Linux terminal taken to show a PC's 80 x 25 text screen, the same way for every
// program of ours that shows one: the door's own sysop console (host/terminal.h) and
// slx-console, which shows the console of a call running elsewhere. The screen is drawn with
// ncursesw (code page 437 glyphs, PC colours, blink, the cursor), changed cells only; the
// terminal's keys come out as ncurses decodes them, for PcKeyFor to make PC keys of.
//
// Colours: 16 foregrounds on 8 backgrounds where the terminal has 16 colours and 128 pairs, 8
// with bold for bright where it has 8 and 64, bold and reverse otherwise. Glyphs: Unicode
// where the locale can show it, the alternate character set or the nearest ASCII otherwise
// (host/terminal_glyphs.h). A terminal smaller than 80 x 25 shows what fits and says so on its
// last row.
//
// The terminal is handed back as it was found: HandBackScreenTerminal (also an atexit step),
// and RestoreScreenTerminalNow from the handlers of the signals that end the process.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// A text screen to show: 80 x 25 cells, character then attribute, row by row, as a PC's video
// memory holds them; the cursor (0-based) and whether it shows; whether attribute bit 7 blinks
// (else it gives a bright background, shown as the plain one); a monochrome adapter's
// attributes.
struct ScreenView {
  const uint8_t* Cells = nullptr;
  int CursorRow = 0, CursorColumn = 0;
  bool CursorShown = false;
  bool Blink = true;
  bool Mono = false;
};

// Takes the terminal on stdin and stdout. False when they are not both terminals (error empty),
// or with error when the terminal cannot hold the screen: a type terminfo does not know, or one
// that cannot address the cursor (TERM=dumb), asked of terminfo before anything is sent.
bool TakeScreenTerminal(std::string& error);
bool ScreenTerminalTaken();
// Draws what differs from the screen last drawn (nothing is written when nothing does).
void DrawScreen(const ScreenView& screen);
// The next key the terminal has (ncurses' key code or character); false when none is waiting.
// A change of the terminal's size is taken here: the screen is drawn anew.
bool NextTerminalKey(int& key, bool& isKeyCode);
// The descriptor to poll for keys; -1 when the terminal is not taken.
int ScreenTerminalFd();
// Hands the terminal back (settings, cursor, attributes, the screen it had); safe to repeat.
void HandBackScreenTerminal();
// The same from a signal handler, with the calls safe there: the terminal's reset strings and
// its settings as found (ncurses' state is left as it is: the process is ending).
void RestoreScreenTerminalNow();
void ScreenTerminalBeep();

// The PC key (character, scan code) for an ncurses key code or character; false when the key
// has no PC equivalent.
bool PcKeyFor(int curses, bool isKeyCode, unsigned char& character, unsigned char& scan);

}  // namespace host
