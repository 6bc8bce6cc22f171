#include "door/io/chat.h"

#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/io/saved_screens.h"
#include "door/io/status_line.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/text.h"
#include "pc/machine/load.h"

namespace door {

pc::CountedString<7> ChatTimeText;

namespace {
constexpr int LineRows = 8;     // lines of a window
constexpr int LineLength = 77;  // characters of a line

// Window 1 is the sysop's, window 2 the caller's: a position (x, y) of a window is the
// screen cell (x + ColumnOffset, y + RowOffset).
struct ChatWindow {
  uint8_t ColumnOffset, RowOffset;
  uint8_t X, Y;
  pc::CountedString<LineLength> Line;
};

// The state of the running chat (there is at most one), set afresh when it starts.
ChatWindow Windows[3];
uint8_t Current = 1;

const pc::AtLoad reset(pc::PhaseProgram, [] {
  ChatTimeText = "";
  for (ChatWindow& w : Windows) w = {};
  Current = 1;
});

void MoveTo(const ChatWindow& w, int x, int y) {
  MoveCursor(uint8_t(x + w.ColumnOffset), uint8_t(y + w.RowOffset));
}

// A name from the info file is shown as it is: written as plain characters, a control code
// in it never switches the routing, pauses or clears.
void WriteName(std::string_view name) {
  String255 shown = ProperCase(name);
  for (int i = 1; i <= shown.Length(); ++i) EmitChar(shown[i]);
}

void WriteCallerBar(bool first) {
  WriteText(first ? "\x10" "C11\x10" "x01\x10" "y12\x10" "Z  \x10" "C19\xde\x10" "C05 "
                  : "\x10" "C11\x10" "x01\x10" "y12  \x10" "C19\xde\x10" "C05 ");
  WriteName(Door.UserFirstName);
  WriteText(first ? " \x10" "C19\xdd\x10" "X65\x10" "C1BTime " : " \x10" "C19\xdd\x10" "C1B\x10" "X65Time ");
  WriteText(StatusLine.TimeText);
  if (!first) WriteText("\x10" "Z");
}

// A printable key on a full line: the last partial word moves down with the key, so that
// words are not cut (a line without a space is simply continued on the next line).
void WrapLine(ChatWindow& w, char key) {
  String255 word;
  int i = w.Line.Length();
  if (w.Line.View().find(' ') != std::string_view::npos) {
    while (w.Line[i] != ' ') {
      WriteText("\b \b");
      word += w.Line[i];
      --i;
    }
  }
  String255 carried;
  for (int k = word.Length(); k >= 1; --k) carried += word[k];
  ++w.Y;
  w.X = 1;
  MoveTo(w, 1, w.Y);
  w.Line = "";
  if (w.Y > LineRows) ClearChatWindow(Current);
  carried += key;
  WriteText(carried);
  w.Line = carried;
  uint8_t column, row;
  GetCursorXY(column, row);
  w.X = uint8_t(column - 1);
}

void HandleKey(ChatWindow& w, uint8_t k) {
  switch (k) {
    case 23:  // Ctrl+W
      ClearChatWindow(Current);
      break;
    case 25:  // Ctrl+Y
      w.X = 1;
      MoveTo(w, 1, w.Y);
      ClearToLineEnd();
      MoveTo(w, 1, w.Y);
      w.Line = "";
      break;
    case 8:  // never back into the line above
      if (w.X != 1) {
        --w.X;
        w.Line.SetLength(w.Line.Length() - 1);
        WriteText("\b \b");
      }
      break;
    case 13:
      w.Line = "";
      ++w.Y;
      w.X = 1;
      MoveTo(w, 1, w.Y);
      break;
    default:
      if (w.Line.Length() < LineLength) {
        w.Line += char(k);
        ++w.X;
        WriteText(std::string_view(reinterpret_cast<const char*>(&k), 1));
      } else {
        WrapLine(w, char(k));
      }
      break;
  }
  if (w.Y > LineRows) ClearChatWindow(Current);
}

bool Accepted(uint8_t k) {
  return k >= 32 || k == 0 || k == 8 || k == 9 || k == 13 || k == 23 || k == 25 || k == 27;
}
}  // namespace

void DrawChatScreen() {
  WriteText("\x10" "C11\x10" "x01\x10" "y01\x10" "Z  \x10" "C19\xde\x10" "C0E ");
  WriteName(Door.SysopFirstName);
  WriteText(" \x10" "C19\xdd\x10" "C11");
  WriteCallerBar(true);
  WriteText("\x10" "C1B\x10" "x01\x10" "y23\x10" "Z  (Ctl+W = Clear Window) \x10" "\"- (ESC = Exit)\x10" "!");
}

void UpdateChatClock() {
  if (StatusLine.TimeText == ChatTimeText.View()) return;
  ChatTimeText = StatusLine.TimeText;
  uint8_t column, row;
  GetCursorXY(column, row);
  WriteCallerBar(false);
  MoveCursor(column, row);
}

void ClearChatWindow(uint8_t window) {
  ChatWindow& w = Windows[window];
  ClearLines(uint8_t(w.ColumnOffset + 1), w.RowOffset, uint8_t(w.RowOffset + LineRows));
  w.X = 1;
  w.Y = 1;
  w.Line = "";
  MoveTo(Windows[Current], Windows[Current].X, Windows[Current].Y);
}

void Chat() {
  SaveScreen(2);
  SetBorderColour(1);
  Windows[1] = {1, 2, 1, 1, ""};
  Windows[2] = {1, 13, 1, 1, ""};
  Current = 1;
  SetColours(0, 7);
  ClearScreen();
  DrawChatScreen();
  MoveTo(Windows[1], 1, 1);
  for (;;) {
    do UpdateChatClock();
    while (!KeyReady());
    uint8_t k = uint8_t(GetKey());
    if (!Accepted(k)) continue;
    bool local = Door.InputSource == SourceLocal;
    SetColoursHex(local ? "0F" : "0D");
    if (k == 0) {
      GetKey();  // the scan code of an extended key: no use here
    } else if (k == 9) {
      k = 0;
    }
    if (k == 27) break;
    if (k == 0) continue;
    uint8_t typist = local ? 1 : 2;
    if (typist != Current) {
      Current = typist;
      MoveTo(Windows[Current], Windows[Current].X, Windows[Current].Y);
    }
    HandleKey(Windows[Current], k);
  }
  RestoreScreen(2);
}

}  // namespace door
