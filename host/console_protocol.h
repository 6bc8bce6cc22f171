// What a call's console (host/console_server.h) and slx-console say to each other on the
// node's Unix socket. The console opens with one request byte:
//   'L'  a listing: the call answers 'I' and lines "key value" (pid, node, caller, line, since,
//        watched, status), an empty line ending them, and closes;
//   'A'  to attach: the call answers 'B' and a line saying why when another console is
//        attached (and closes), otherwise with screen frames from then on.
// Attached, the console sends keys as the BIOS keeps them, 'K' character scan code; the call
// sends
//   'F'  cursor row, cursor column, flags (1 cursor shown, 2 blink, 4 monochrome), a count of
//        runs (16 bits), each run an offset into the 4000 bytes of video memory, a length (16
//        bits each, low byte first) and that many bytes: the cells that changed, the first
//        frame all of them;
//   'G'  the bell;
//   'E'  and the exit code, as the call ends.
// Either side closing the socket ends the attachment; the call goes on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal_screen.h"
#include "pc/bios/video.h"

namespace host {

namespace console_message {
enum : char { List = 'L', Attach = 'A', Key = 'K', Info = 'I', Busy = 'B', Frame = 'F', Bell = 'G', Ended = 'E' };
}

// What a watching console has been sent of the screen, so that a frame carries only what
// changed. Not Valid: nothing yet (the next frame is the whole screen).
struct SentScreen {
  bool Valid = false;
  uint8_t Cells[pc::TextBytes] = {};
  int CursorRow = 0, CursorColumn = 0;
  uint8_t Flags = 0;
};

// Appends a frame of what differs between now and sent to out, and sent becomes now; false (out
// unchanged) when nothing differs.
bool AppendScreenFrame(std::string& out, const ScreenView& now, SentScreen& sent);

// The screen a console shows, as the frames have made it.
struct ShownScreen {
  uint8_t Cells[pc::TextBytes] = {};
  int CursorRow = 0, CursorColumn = 0;
  uint8_t Flags = 0;
  ScreenView View() const;
};

// One message from the call taken off the front of in.
enum class CallMessage { Incomplete, Frame, Bell, Ended, Busy, Info, Bad };
// Frame: shown is updated. Ended: exitCode. Busy, Info: text holds the line (its control
// characters spaces) or the lines.
// Incomplete: in is left as it is until more has come. Bad: not a message of ours.
CallMessage TakeCallMessage(std::string& in, ShownScreen& shown, int& exitCode, std::string& text);

// The text of one "key value" line: control characters (host/terminal_text.h) become spaces,
// so that a caller's name or a status line cannot end the line or act on the terminal that
// shows it.
std::string InfoValue(std::string_view value);
// The value of key in the lines of an 'I' answer, its control characters spaces whatever the
// call sent; empty when it has none.
std::string InfoField(const std::string& info, std::string_view key);
// A caller's name as the listing shows it, in UTF-8: as it is when it is UTF-8 already, else as
// the program takes it, code page 437 (its byte 81h the "ü" the status line shows).
std::string CallerNameText(std::string_view name);

// A row of the screen (0-based) in UTF-8, its code page 437 glyphs as the screen shows them,
// with the blanks at its end left off.
std::string ScreenRowText(const uint8_t* cells, int row);

}  // namespace host
