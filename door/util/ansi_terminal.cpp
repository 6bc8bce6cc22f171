#include "door/util/ansi_terminal.h"

#include <string>

#include "door/util/local_screen.h"
#include "pc/console.h"
#include "pc/load.h"

uint8_t AnsiState = 0;
pc::CountedString<10> AnsiRaw;
pc::CountedString<5> AnsiParamText[5];
uint8_t AnsiParamIndex = 1;
int16_t AnsiParam[5];
bool AnsiParamMissing[5];
bool Reverse = false;
bool Bold = false;
bool Blink = false;
uint8_t SavedColumn = 1;
uint8_t SavedRow = 1;
PortHandle ReportPort = nullptr;
uint16_t AnsiColumns = 80;
uint16_t AnsiRows = 25;
void (*AnsiBellHook)() = Beep;
void (*AnsiClearHook)() = ClearWindow;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  AnsiState = 0;
  AnsiRaw = "";
  for (auto& t : AnsiParamText) t = "";
  AnsiParamIndex = 1;
  for (auto& p : AnsiParam) p = 0;
  for (auto& m : AnsiParamMissing) m = false;
  Reverse = Bold = Blink = false;
  SavedColumn = SavedRow = 1;
  ReportPort = nullptr;
  AnsiColumns = 80;
  AnsiRows = 25;
  AnsiBellHook = Beep;
  AnsiClearHook = ClearWindow;
});

// The PC colour of ANSI colours 0-7 (black, red, green, yellow, blue, magenta, cyan, white).
constexpr uint8_t PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Write(char c) { pc::WriteChar(uint8_t(c)); }

void Bell() {
  if (AnsiBellHook) AnsiBellHook();
}
void ClearScreen() {
  if (AnsiClearHook) AnsiClearHook();
}

void SwapHalves() {
  pc::CurrentAttribute = uint8_t(pc::CurrentAttribute << 4 | pc::CurrentAttribute >> 4);
}

// Abandoned sequence: what came after the ESC is shown as it stands.
void PrintRaw() {
  for (int i = 1; i <= AnsiRaw.Length(); ++i) Write(AnsiRaw[i]);
}

int X() { return pc::WhereX(); }
int Y() { return pc::WhereY(); }

// Positions below 1 become 1; a position outside the window leaves the cursor where it is.
void MoveTo(int column, int row) {
  pc::GotoXY(column < 1 ? 1 : column, row < 1 ? 1 : row);
}

void ClearToEnd() {
  if (Reverse) SwapHalves();
  pc::ClrEol();
  if (Reverse) SwapHalves();
}

void ClearSpan(int a, int b) {
  pc::GotoXY(a, Y());
  if (b == AnsiColumns) {
    pc::ClrEol();
    return;
  }
  for (int c = a; c <= b; ++c) Write(' ');
}

void ClearArea(int x1, int y1, int x2, int y2) {
  int x = X(), y = Y();
  pc::GotoXY(x1, y1);
  if (Reverse) SwapHalves();
  if (y1 == y2) {
    ClearSpan(x1, x2);
  } else {
    ClearSpan(x1, AnsiColumns);
    for (int r = y1 + 1; r <= y2 - 1; ++r) {
      pc::GotoXY(1, r);
      ClearSpan(1, AnsiColumns);
    }
    pc::GotoXY(1, y2);
    ClearSpan(1, x2);
  }
  pc::GotoXY(x, y);
  if (Reverse) SwapHalves();
}

void Rendition(int v) {
  if (Reverse) SwapHalves();
  uint8_t f = pc::CurrentAttribute & 0x0F, g = pc::CurrentAttribute & 0xF0;
  if (v == 0) {
    pc::CurrentAttribute = 0x07;
    Reverse = Bold = Blink = false;
  } else if (v == 1 || v == 4) {
    Bold = true;
  } else if (v == 5 || v == 6) {
    Blink = true;
  } else if (v == 7) {
    Reverse = true;
  } else if (v == 8) {
    pc::CurrentAttribute = 0x00;
  } else if (v == 27) {
    Reverse = false;
  } else if (v >= 30 && v <= 37) {
    pc::CurrentAttribute = uint8_t(g + PcColour[v - 30]);
  } else if (v >= 40 && v <= 47) {
    pc::CurrentAttribute = uint8_t(f + 16 * PcColour[v - 40]);
  }
  if (Reverse) {
    SwapHalves();
    pc::CurrentAttribute &= 0x7F;  // a reversed bright foreground does not blink
  }
  if (Bold) pc::CurrentAttribute |= 0x08;
  if (Blink) pc::CurrentAttribute |= 0x80;
}

void ReportCursor() {
  if (!ReportPort || !ReplyByteHook) return;
  std::string text = "\x1b[" + std::to_string(Y()) + ";" + std::to_string(X()) + "R";
  PortError = 0;
  for (char c : text) {
    ReplyByteHook(ReportPort, uint8_t(c));
    if (PortError != 0) break;
  }
}

void ConvertParameters(char final) {
  for (int i = 0; i < 5; ++i) {
    const auto& t = AnsiParamText[i];
    AnsiParamMissing[i] = t.Empty();
    if (t.Empty()) {
      AnsiParam[i] = 1;
      continue;
    }
    uint32_t v = 0;
    for (int k = 1; k <= t.Length(); ++k) v = v * 10 + uint32_t(t[k] - '0');
    AnsiParam[i] = int16_t(uint16_t(v));
  }
  if ((final == 'J' || final == 'K') && AnsiParamMissing[0]) AnsiParam[0] = 2;
  if (AnsiParam[0] == 0 && final >= 'A' && final <= 'D') AnsiParam[0] = 1;
  if (final == 'm' && AnsiParamMissing[0]) AnsiParam[0] = 0;
}

void AnsiExecute(char final) {
  ConvertParameters(final);
  int p1 = AnsiParam[0], p2 = AnsiParam[1];
  int x = X(), y = Y();
  switch (final) {
    case 'H':
    case 'f': MoveTo(p2, p1); break;
    case 'A': MoveTo(x, y - p1); break;
    case 'B': MoveTo(x, y + p1); break;
    case 'C': MoveTo(x + p1, y); break;
    case 'D': MoveTo(x - p1, y); break;
    case 'J':
      if (p1 == 0) ClearArea(x, y, AnsiColumns, AnsiRows);
      else if (p1 == 1) ClearArea(1, 1, x, y);
      else if (p1 == 2) ClearScreen();
      break;
    case 'K':
      if (p1 == 0) ClearToEnd();
      else if (p1 == 1) ClearArea(1, y, x, y);
      else if (p1 == 2) ClearArea(1, y, AnsiColumns, y);
      break;
    case 'm':
      for (int i = 0; i < AnsiParamIndex; ++i) Rendition(AnsiParam[i]);
      break;
    case 'n':
      if (p1 == 6) ReportCursor();
      break;
    case 's':
      SavedColumn = uint8_t(x);
      SavedRow = uint8_t(y);
      break;
    case 'u': pc::GotoXY(SavedColumn, SavedRow); break;
    case 'h':
    case 'l': break;
    default:
      // Not understood: shown as text, the final character included.
      for (int i = 1; i <= AnsiRaw.Length(); ++i) {
        char c = AnsiRaw[i];
        if (c == '\f') ClearScreen();
        else if (c == '\a') Bell();
        else Write(c);
      }
      break;
  }
}
}  // namespace

void AnsiReset() {
  AnsiRaw.SetLength(0);
  AnsiParamIndex = 1;
  for (auto& t : AnsiParamText) t.SetLength(0);
  for (auto& m : AnsiParamMissing) m = false;
  AnsiState = 0;
}

bool AnsiInSequence() { return AnsiState != 0; }

void SetReportPort(PortHandle port) { ReportPort = port; }

namespace {
// A character after the ESC of a sequence. Kept out of line: inlined, its handling of
// sequences would make every text character pay for saving registers it never uses.
[[gnu::noinline]] void SequenceChar(char c) {
  if (AnsiRaw.Length() < 10) AnsiRaw += c;
  if (AnsiState == 1) {
    if (c == '[') {
      AnsiState = 2;
    } else {
      PrintRaw();
      AnsiReset();
    }
    return;
  }
  if (c >= '0' && c <= '9') {
    AnsiParamText[AnsiParamIndex - 1] += c;  // a parameter keeps at most 5 digits
    AnsiState = 4;
  } else if (c == '=' || c == '?') {
  } else if (c == ';') {
    if (AnsiState == 3) return;  // two separators count as one
    AnsiState = 3;
    if (++AnsiParamIndex == 6) {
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
  if (AnsiState != 0) {
    SequenceChar(c);
    return;
  }
  // Text: shown at once, nothing kept.
  if (c == '\x1b') {
    AnsiState = 1;
    AnsiRaw.SetLength(0);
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
