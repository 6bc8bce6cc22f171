// The sysop's console on a real Linux terminal: the emulated PC's 80 x 25 text screen drawn on
// the terminal the program was started at (host/terminal_screen.h), and the terminal's keys
// handed to the BIOS keyboard buffer with PC scan codes.
//
// The Linux host calls PumpTerminal from its Pump (keys at most every millisecond, the screen
// at most about 60 times a second); from its Idle it calls DrawTerminal before it blocks,
// polls TerminalFd while it blocks, and calls ReadTerminalKeys when that has input.
//
// A terminal that cannot hold the screen (TERM=dumb, a type terminfo does not know) gets no
// console and one line on stderr saying so.
//
// The terminal is handed back as it was found on every way out: StopTerminal at the end
// (normal end, Halt, run-time error: all come back through the program's entry), an atexit
// step for any other exit, and RestoreScreenTerminalNow (host/terminal_screen.h) from the
// handlers of the signals that end the process (host/signals.h).
#pragma once
#include <cstdint>
#include <deque>
#include <utility>

#include "host/terminal_screen.h"

namespace host {

// How often the screen is drawn at most while the program runs (it is drawn at once whenever
// the program waits).
constexpr int64_t DrawMicros = 16000;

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
// The bell.
void TerminalBeep();

// A key for the BIOS keyboard buffer, kept in pending (at most 256, in order) while the buffer
// is full or keys wait before it: a paste reaches the program whole.
using PendingKeys = std::deque<std::pair<uint8_t, uint8_t>>;
void StoreOrKeepKey(PendingKeys& pending, uint8_t ch, uint8_t scan);
// The kept keys, as far as the buffer has room now.
void StorePendingKeys(PendingKeys& pending);

}  // namespace host
