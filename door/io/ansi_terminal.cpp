#include "door/io/ansi_terminal.h"

#include <algorithm>
#include <string>

#include "door/util/local_screen.h"
#include "pc/machine/load.h"
#include "pc/runtime/console.h"

namespace door {

AnsiTerminalRecord AnsiTerminal;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { AnsiTerminal = {}; });

// The PC colour of ANSI colours 0-7 (black, red, green, yellow, blue, magenta, cyan, white).
constexpr uint8_t PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Write(char c) { pc::WriteChar(uint8_t(c)); }

void Bell() {
  if (AnsiTerminal.AnsiBellHook) AnsiTerminal.AnsiBellHook();
}
void ClearScreen() {
  if (AnsiTerminal.AnsiClearHook) AnsiTerminal.AnsiClearHook();
}

void SwapHalves() {
  pc::CurrentAttribute = uint8_t(pc::CurrentAttribute << 4 | pc::CurrentAttribute >> 4);
}

// Abandoned sequence: what came after the ESC is shown as it stands.
void PrintRaw() {
  for (int i = 1; i <= AnsiTerminal.AnsiRaw.Length(); ++i) Write(AnsiTerminal.AnsiRaw[i]);
}

int X() { return pc::WhereX(); }
int Y() { return pc::WhereY(); }

// Positions below 1 become 1; a position outside the window leaves the cursor where it is.
void MoveTo(int column, int row) {
  pc::GotoXY(column < 1 ? 1 : column, row < 1 ? 1 : row);
}

void ClearToEnd() {
  if (AnsiTerminal.Reverse) SwapHalves();
  pc::ClrEol();
  if (AnsiTerminal.Reverse) SwapHalves();
}

void ClearSpan(int a, int b) {
  pc::GotoXY(a, Y());
  if (b == AnsiTerminal.AnsiColumns) {
    pc::ClrEol();
    return;
  }
  for (int c = a; c <= b; ++c) Write(' ');
}

void ClearArea(int x1, int y1, int x2, int y2) {
  AnsiTerminalRecord& t = AnsiTerminal;
  // An area reaching below the window (the screen's rows, the door's window one fewer) ends at
  // the window's last row: a move below it would be ignored, and the last span cleared on the
  // row the cursor is on.
  y2 = std::min(y2, pc::WindowBottom() - pc::WindowTop() + 1);
  int x = X(), y = Y();
  pc::GotoXY(x1, y1);
  if (t.Reverse) SwapHalves();
  if (y1 == y2) {
    ClearSpan(x1, x2);
  } else {
    ClearSpan(x1, t.AnsiColumns);
    for (int r = y1 + 1; r <= y2 - 1; ++r) {
      pc::GotoXY(1, r);
      ClearSpan(1, t.AnsiColumns);
    }
    pc::GotoXY(1, y2);
    ClearSpan(1, x2);
  }
  pc::GotoXY(x, y);
  if (t.Reverse) SwapHalves();
}

void Rendition(int v) {
  AnsiTerminalRecord& t = AnsiTerminal;
  if (t.Reverse) SwapHalves();
  uint8_t f = pc::CurrentAttribute & 0x0F, g = pc::CurrentAttribute & 0xF0;
  if (v == 0) {
    pc::CurrentAttribute = 0x07;
    t.Reverse = t.Bold = t.Blink = false;
  } else if (v == 1 || v == 4) {
    t.Bold = true;
  } else if (v == 5 || v == 6) {
    t.Blink = true;
  } else if (v == 7) {
    t.Reverse = true;
  } else if (v == 8) {
    pc::CurrentAttribute = 0x00;
  } else if (v == 27) {
    t.Reverse = false;
  } else if (v >= 30 && v <= 37) {
    pc::CurrentAttribute = uint8_t(g + PcColour[v - 30]);
  } else if (v >= 40 && v <= 47) {
    pc::CurrentAttribute = uint8_t(f + 16 * PcColour[v - 40]);
  }
  if (t.Reverse) {
    SwapHalves();
    pc::CurrentAttribute &= 0x7F;  // a reversed bright foreground does not blink
  }
  if (t.Bold) pc::CurrentAttribute |= 0x08;
  if (t.Blink) pc::CurrentAttribute |= 0x80;
}

void ReportCursor() {
  if (!AnsiTerminal.ReportPort || !ReplyByteHook) return;
  std::string text = "\x1b[" + std::to_string(Y()) + ";" + std::to_string(X()) + "R";
  PortError = 0;
  for (char c : text) {
    ReplyByteHook(AnsiTerminal.ReportPort, uint8_t(c));
    if (PortError != 0) break;
  }
}

void ConvertParameters(char final) {
  AnsiTerminalRecord& t = AnsiTerminal;
  for (int i = 0; i < 5; ++i) {
    const auto& text = t.AnsiParamText[i];
    t.AnsiParamMissing[i] = text.Empty();
    if (text.Empty()) {
      t.AnsiParam[i] = 1;
      continue;
    }
    uint32_t v = 0;
    for (int k = 1; k <= text.Length(); ++k) v = v * 10 + uint32_t(text[k] - '0');
    t.AnsiParam[i] = int16_t(uint16_t(v));
  }
  if ((final == 'J' || final == 'K') && t.AnsiParamMissing[0]) t.AnsiParam[0] = 2;
  if (t.AnsiParam[0] == 0 && final >= 'A' && final <= 'D') t.AnsiParam[0] = 1;
  if (final == 'm' && t.AnsiParamMissing[0]) t.AnsiParam[0] = 0;
}

void AnsiExecute(char final) {
  AnsiTerminalRecord& t = AnsiTerminal;
  ConvertParameters(final);
  int p1 = t.AnsiParam[0], p2 = t.AnsiParam[1];
  int x = X(), y = Y();
  switch (final) {
    case 'H':
    case 'f': MoveTo(p2, p1); break;
    case 'A': MoveTo(x, y - p1); break;
    case 'B': MoveTo(x, y + p1); break;
    case 'C': MoveTo(x + p1, y); break;
    case 'D': MoveTo(x - p1, y); break;
    case 'J':
      if (p1 == 0) ClearArea(x, y, t.AnsiColumns, t.AnsiRows);
      else if (p1 == 1) ClearArea(1, 1, x, y);
      else if (p1 == 2) ClearScreen();
      break;
    case 'K':
      if (p1 == 0) ClearToEnd();
      else if (p1 == 1) ClearArea(1, y, x, y);
      else if (p1 == 2) ClearArea(1, y, t.AnsiColumns, y);
      break;
    case 'm':
      for (int i = 0; i < t.AnsiParamIndex; ++i) Rendition(t.AnsiParam[i]);
      break;
    case 'n':
      if (p1 == 6) ReportCursor();
      break;
    case 's':
      t.SavedColumn = uint8_t(x);
      t.SavedRow = uint8_t(y);
      break;
    case 'u': pc::GotoXY(t.SavedColumn, t.SavedRow); break;
    case 'h':
    case 'l': break;
    default:
      // Not understood: shown as text, the final character included.
      for (int i = 1; i <= t.AnsiRaw.Length(); ++i) {
        char c = t.AnsiRaw[i];
        if (c == '\f') ClearScreen();
        else if (c == '\a') Bell();
        else Write(c);
      }
      break;
  }
}
}  // namespace

void AnsiReset() {
  AnsiTerminalRecord& t = AnsiTerminal;
  t.AnsiRaw.SetLength(0);
  t.AnsiParamIndex = 1;
  for (auto& text : t.AnsiParamText) text.SetLength(0);
  for (auto& m : t.AnsiParamMissing) m = false;
  t.AnsiState = 0;
}

bool AnsiInSequence() { return AnsiTerminal.AnsiState != 0; }

void SetReportPort(PortHandle port) { AnsiTerminal.ReportPort = port; }

namespace {
// A character after the ESC of a sequence. Kept out of line: inlined, its handling of
// sequences would make every text character pay for saving registers it never uses.
[[gnu::noinline]] void SequenceChar(char c) {
  AnsiTerminalRecord& t = AnsiTerminal;
  if (t.AnsiRaw.Length() < 10) t.AnsiRaw += c;
  if (t.AnsiState == 1) {
    if (c == '[') {
      t.AnsiState = 2;
    } else {
      PrintRaw();
      AnsiReset();
    }
    return;
  }
  if (c >= '0' && c <= '9') {
    t.AnsiParamText[t.AnsiParamIndex - 1] += c;  // a parameter keeps at most 5 digits
    t.AnsiState = 4;
  } else if (c == '=' || c == '?') {
  } else if (c == ';') {
    if (t.AnsiState == 3) return;  // two separators count as one
    t.AnsiState = 3;
    if (++t.AnsiParamIndex == 6) {
      PrintRaw();
      AnsiReset();
    }
  } else {
    AnsiExecute(c);
    AnsiReset();
  }
}
}  // namespace

void AnsiPutChar(char c) {
  if (AnsiTerminal.AnsiState != 0) {
    SequenceChar(c);
    return;
  }
  // Text: shown at once, nothing kept.
  if (c == '\x1b') {
    AnsiTerminal.AnsiState = 1;
    AnsiTerminal.AnsiRaw.SetLength(0);
  } else if (c == '\n') {
    // A line scrolled in by a line feed gets a black background.
    uint8_t attribute = pc::CurrentAttribute;
    pc::CurrentAttribute &= 0x0F;
    Write(c);
    pc::CurrentAttribute = attribute;
  } else if (c == '\f') {
    ClearScreen();
  } else if (c == '\a') {
    Bell();
  } else {
    Write(c);
  }
}

}  // namespace door
