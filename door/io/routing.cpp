#include "door/io/routing.h"

#include "door/io/ansi_terminal.h"
#include "door/io/control_codes.h"
#include "door/io/fatal_exit.h"
#include "door/io/status_line.h"
#include "door/io/time_limit.h"
#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/multitasker.h"
#include "door/util/text.h"
#include "pc/runtime/console.h"

namespace door {

namespace {
// ANSI colour sequences by PC colour number (the ANSI order differs).
constexpr const char* ForegroundSequence[8] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                                               "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m"};
constexpr const char* BackgroundSequence[8] = {"\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
                                               "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

// Any value outside 0-7 selects the sequence of colour 0.
const char* Sequence(const char* const (&table)[8], uint8_t colour) { return table[colour < 8 ? colour : 0]; }

// How long a full transmit buffer may go without sending anything before the line counts as
// stuck.
constexpr int32_t TransmitStallSeconds = 60;

uint16_t QueuedOutput() {
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  ReadBufferCounts(DoorPort, inFree, outFree, inUsed, outUsed);
  return outUsed;
}

// Waits until the port takes a byte again. The wait restarts whenever the queue shrinks; a
// queue that does not move for a minute ends the call. False when the call is no longer open
// (nothing more is sent then).
bool WaitForTransmitRoom() {
  TickTimer stall;
  StartTimer(stall, TransmitStallSeconds);
  uint16_t queued = QueuedOutput();
  while (!TransmitReady(DoorPort)) {
    IdleStep();
    CheckCarrier();
    CheckTimeLimit();
    uint16_t now = QueuedOutput();
    if (now != queued) {
      queued = now;
      StartTimer(stall, TransmitStallSeconds);
    } else if (TimerExpired(stall)) {
      FatalExit("Failed To PutChar!", 3);
      return false;
    }
    if (!Door.DoorOpen) return false;
  }
  return true;
}

}  // namespace

void SendRaw(std::string_view text) {
  for (char b : text) {
    UpdateStatusLine();
    if (Door.OutputRouting != RemoteOnly) AnsiPutChar(b);
    if (Door.OutputRouting != LocalOnly) SendRemoteChar(uint8_t(b));
  }
}

void EmitChar(char ch) {
  bool toLeftMargin = false;
  if (Door.OutputRouting != RemoteOnly) {
    AnsiPutChar(ch);
    uint8_t x, y;
    GetCursorXY(x, y);
    if (ch != '\r' && ch != '\n' && x > Door.RightMargin && !AnsiInSequence()) {
      // The wrap is the local screen's own; only the move to the left margin reaches the caller.
      AnsiPutChar('\r');
      AnsiPutChar('\n');
      toLeftMargin = Door.LeftMargin > 1;
    }
  }
  UpdateStatusLine();
  // A shown status line has just made both checks in its refresh; without it they are made
  // here. Either way each character checks the time limit and the carrier once.
  if (!Door.StatusLineEnabled) {
    CheckTimeLimit();
    CheckCarrier();
  }
  if (Door.OutputRouting != LocalOnly) SendRemoteChar(uint8_t(ch));
  // After the character: the caller's copy gets it where the local screen showed it.
  if (toLeftMargin) {
    uint8_t x, y;
    GetCursorXY(x, y);
    MoveCursor(Door.LeftMargin, y);
  }
}

void SendRemoteChar(uint8_t b) {
  if (Door.LocalMode || Door.OutputRouting == LocalOnly) return;
  // A byte is never dropped: that would cut colour and cursor sequences in half. A full
  // transmit buffer is waited for, with the line and the caller's time still watched.
  if (!TransmitReady(DoorPort) && !WaitForTransmitRoom()) return;
  TransmitByte(DoorPort, b);
  if (PortError != 0) FatalExit("Failed To PutChar!", 3);
}

void MoveCursor(uint8_t column, uint8_t row) {
  char text[32] = "\x1b[";
  char* p = PutDecimal(text + 2, row);
  *p++ = ';';
  p = PutDecimal(p, column);
  *p++ = 'H';
  SendRaw(std::string_view(text, size_t(p - text)));
}

void ClearScreen() {
  if (!Door.DoorOpen) pc::Window(1, 1, 80, Door.ScreenRows);
  SendRaw("\x1b[2J");
}

void ClearToLineEnd() { SendRaw("\x1b[0K"); }

void ClearLines(uint8_t column, uint8_t first, uint8_t last) {
  uint8_t x, y;
  GetCursorXY(x, y);
  for (unsigned row = first; row <= last; ++row) {
    MoveCursor(column, uint8_t(row));
    ClearToLineEnd();
  }
  MoveCursor(x, y);
}

void SetBackground(uint8_t b) {
  if (b == Door.Background) return;
  if (b > 7) b = uint8_t(b - 8);
  Door.Background = b;
  pc::CurrentAttribute = uint8_t((pc::CurrentAttribute & 0x8F) | ((b & 0x07) << 4));
  if (Door.LocalMode || Door.GraphicsMode < 1) return;
  SendRaw(Sequence(BackgroundSequence, b));
  SyncDirectVideo();
}

void SetForeground(uint8_t f) {
  if (f == Door.Foreground) return;
  Door.Foreground = f;
  pc::CurrentAttribute = uint8_t((pc::CurrentAttribute & 0x70) | (f & 0x8F));
  if (Door.LocalMode || Door.GraphicsMode < 1) return;
  bool blink = f > 127;
  if (blink) f = uint8_t(f - 128);
  bool bright = f > 7;
  if (bright) f = uint8_t(f - 8);
  SendRaw("\x1b[0m");
  if (bright) SendRaw("\x1b[1m");
  if (blink) SendRaw("\x1b[5m");
  SendRaw(Sequence(BackgroundSequence, Door.Background));
  SendRaw(Sequence(ForegroundSequence, f));
  SyncDirectVideo();
}

void SetColours(uint8_t background, uint8_t foreground) {
  if (background > 7) {
    background = uint8_t(background - 8);
    foreground = uint8_t(foreground + 128);
  }
  SetForeground(foreground);
  SetBackground(background);
}

void SetColoursHex(std::string_view digits) {
  SetColours(HexDigitValue(digits.size() > 0 ? digits[0] : '0'), HexDigitValue(digits.size() > 1 ? digits[1] : '0'));
}

void WriteText(std::string_view text) { RenderText(text, true); }

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
}

void CentreCursor(uint8_t column, std::string_view text) {
  int v = VisibleText(text).Length();
  int x = column - v / 2;
  if (x > 0) {
    uint8_t cx, cy;
    GetCursorXY(cx, cy);
    MoveCursor(uint8_t(x), cy);
  }
}

void WriteCentredLine(std::string_view text) {
  CentreCursor(40, text);
  WriteLine(text);
}

pc::CountedString<4> GraphicsModeNameOf(uint8_t mode) {
  // RIP and MAX terminals are graphics modes 3 and 4 wherever the door sets them.
  switch (mode) {
    case 0: return "ASC";
    case 1: return "ANS";
    case 3: return "RIP";
    case 4: return "Max";
    default: return "None";
  }
}

}  // namespace door
