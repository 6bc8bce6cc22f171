// The sysop's console on a real Linux terminal: the emulated PC's 80 x 25 text screen drawn
// with ncursesw (code page 437 glyphs, PC colours, blink, the cursor where the BIOS has it),
// and the terminal's keys handed to the BIOS keyboard buffer with PC scan codes.
//
// The Linux host calls PumpTerminal from its Pump (keys at most every millisecond, the screen
// at most about 60 times a second); from its Idle it calls DrawTerminal before it blocks,
// polls TerminalFd while it blocks, and calls ReadTerminalKeys when that has input.
//
// Colours: 16 foregrounds on 8 backgrounds where the terminal has 16 colours and 128 pairs, 8
// with bold for bright where it has 8 and 64, bold and reverse otherwise. Glyphs: Unicode
// where the locale can show it, the alternate character set or the nearest ASCII otherwise
// (host/terminal_glyphs.h). A terminal that cannot address the cursor (TERM=dumb) or whose
// type is unknown gets no console and one line on stderr saying so.
//
// The terminal is handed back as it was found on every way out: StopTerminal at the end
// (normal end, Halt, run-time error: all come back through the program's entry), an atexit
// step for any other exit, and RestoreTerminalNow from the handlers of the signals that end
// the process (host/signals.h).
#pragma once

namespace host {

// Takes the terminal when stdin and stdout are terminals and SLX_CONSOLE is not "none";
// returns false (headless: video memory only) otherwise or when the terminal cannot be used.
// Call CatchSignals first.
bool StartTerminal();
bool TerminalRunning();
// Keys in, screen out, each at its own rate.
void PumpTerminal();
// The screen brought up to date now (nothing is written when nothing changed).
void DrawTerminal();
// The keys that have come, into the BIOS keyboard buffer now.
void ReadTerminalKeys();
// The descriptor to poll for keys; -1 when headless.
int TerminalFd();
// Hands the terminal back (settings, cursor, attributes, the screen it had); safe to repeat.
void StopTerminal();
// The same from a signal handler, with the calls safe there: the terminal's reset strings
// and its settings as found (ncurses' state is left as it is: the process is ending).
void RestoreTerminalNow();
// The bell.
void TerminalBeep();

// The PC key (character, scan code) for an ncurses key code or character; false when the
// key has no PC equivalent. Used for the keyboard and by tests.
bool PcKeyFor(int curses, bool isKeyCode, unsigned char& character, unsigned char& scan);

}  // namespace host
