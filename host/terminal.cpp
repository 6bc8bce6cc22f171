/*
 * Connects the terminal to the emulated PC: keys are translated and stored for the BIOS, and the
 * PC's screen is drawn. Con holds the shared state, and its Running flag, set by StartTerminal and
 * cleared by StopTerminal, gates the public console calls. PumpTerminal acts only when an interval
 * has passed, while DrawTerminal and ReadTerminalKeys act at once and restart that interval.
 */
#include "host/terminal.h"

#include <string>

#include "host/monotonic_clock.h"
#include "host/pc_screen.h"
#include "host/settings.h"
#include "host/stderr_line.h"
#include "host/terminal_screen.h"
#include "pc/bios/keyboard.h"

namespace host {

namespace {

struct Console {
  bool Running = false;
  int64_t LastDraw = 0, LastKeys = 0;
  PendingKeys Pending;
};
Console Con;

void Draw() { DrawScreen(PcScreen()); }

void ReadKeys() {
  // Kept keys go first, so they reach the program before those read below.
  StorePendingKeys(Con.Pending);
  int key;
  bool isKeyCode;
  while (NextTerminalKey(key, isKeyCode)) {
    unsigned char ch, scan;
    if (PcKeyFor(key, isKeyCode, ch, scan)) StoreOrKeepKey(Con.Pending, ch, scan);
  }
}
}  // namespace

void StoreOrKeepKey(PendingKeys& pending, uint8_t ch, uint8_t scan) {
  // A key may go straight to the buffer only when none waits, or it would overtake older ones.
  if (pending.empty() && pc::StoreKey(ch, scan)) return;
  // With 256 keys waiting, a further one is dropped.
  if (pending.size() < 256) pending.emplace_back(ch, scan);
}

void StorePendingKeys(PendingKeys& pending) {
  while (!pending.empty() && pc::StoreKey(pending.front().first, pending.front().second)) pending.pop_front();
}

bool StartTerminal() {
  if (Con.Running) return true;
  if (NoConsoleSetting()) return false;
  std::string error;
  if (!TakeScreenTerminal(error)) {
    // A refusal that gives no reason stays silent.
    if (!error.empty()) SayOnStderr("No sysop console: " + error);
    return false;
  }
  Con.Running = true;
  Con.LastDraw = Con.LastKeys = 0;
  Con.Pending.clear();
  Draw();
  return true;
}

bool TerminalRunning() { return Con.Running; }

int TerminalFd() { return Con.Running ? ScreenTerminalFd() : -1; }

void PumpTerminal() {
  if (!Con.Running) return;
  int64_t now = MonotonicMicros();
  if (now - Con.LastKeys >= 1000) {
    Con.LastKeys = now;
    ReadKeys();
  }
  if (now - Con.LastDraw >= DrawMicros) {
    Con.LastDraw = now;
    Draw();
  }
}

void DrawTerminal() {
  if (!Con.Running) return;
  Con.LastDraw = MonotonicMicros();
  Draw();
}

void ReadTerminalKeys() {
  if (!Con.Running) return;
  Con.LastKeys = MonotonicMicros();
  ReadKeys();
}

void StopTerminal() {
  if (!Con.Running) return;
  Con.Running = false;
  HandBackScreenTerminal();
}

void TerminalBeep() {
  if (Con.Running) ScreenTerminalBeep();
}

}  // namespace host
