// The sysop's console on a real Linux terminal: the emulated PC's 80 x 25 text screen drawn
// with ncursesw (code page 437 glyphs, PC colours, blink, the cursor where the BIOS has it),
// and the terminal's keys handed to the BIOS keyboard buffer with PC scan codes.
//
// The Linux host calls PumpTerminal from its Pump (keys at most every millisecond, the screen
// at most about 60 times a second); from its Idle it calls DrawTerminal before it blocks,
// polls TerminalFd while it blocks, and calls ReadTerminalKeys when that has input.
//
// The terminal is handed back as it was found on every way out: StopTerminal at the end
// (normal end, Halt, run-time error: all come back through the program's entry), an atexit
// step for any other exit, and for fatal signals the reset strings and the saved terminal
// settings written from the signal handler before the signal is raised again. SIGTERM, SIGHUP
// and SIGINT only set a flag (TakeStopSignal): the host ends the program through its exit
// chain from the main line.
#pragma once

namespace host {

// Takes the terminal when stdin and stdout are terminals and SLX_CONSOLE is not "none";
// returns false (headless: video memory only) otherwise or when the terminal cannot be used.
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
// The bell.
void TerminalBeep();

// Catches SIGTERM, SIGHUP and SIGINT into a flag, and the fatal signals for the terminal's
// sake. Called by StartTerminal; a headless host calls it itself.
void CatchSignals();
// The stop signal received since the last call, or 0.
int TakeStopSignal();
bool StopSignalPending();

// The PC key (character, scan code) for an ncurses key code or character; false when the
// key has no PC equivalent. Used for the keyboard and by tests.
bool PcKeyFor(int curses, bool isKeyCode, unsigned char& character, unsigned char& scan);

}  // namespace host
