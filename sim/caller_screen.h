// The caller's screen: a terminal emulator (libvterm, 80 x 25) fed with what a scripted caller
// line received from the PC, as an ANSI-BBS caller's terminal shows it. The bytes are code page
// 437 and are converted to Unicode for the emulator, or, for a terminal that takes UTF-8, fed
// as UTF-8 (control codes then act as such, and a byte that is not UTF-8 shows as U+FFFD); the
// few places where such a terminal differs from the emulator are rewritten before feeding
// (save and restore of the cursor, the cursor going home on a clear screen, the wrap right
// after the last column, form feed). Its answers (the cursor-position report) go back into the
// caller's line as if typed.
//
// As an xterm (Terminal::Xterm), it is instead the terminal of a program that draws for an xterm
// in UTF-8, such as the sysop's console on a pty: bytes go to the emulator as they are.
//
// Cells come back as the PC screen has them: a code page 437 character and a PC colour
// attribute (foreground 0-15, background 0-7 in bits 4-6, blink in bit 7). Columns and rows are
// 1-based.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/caller.h"
#include "sim/screen.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace sim {

enum class Charset { Cp437, Utf8 };
enum class Terminal { AnsiBbs, Xterm };

class CallerScreen {
 public:
  explicit CallerScreen(Caller& line, Charset charset = Charset::Cp437, Terminal terminal = Terminal::AnsiBbs);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  // Feeds everything the line received since the last call; returns the number of bytes.
  size_t Update();
  // Feeds bytes as if the line had received them.
  void Feed(std::string_view bytes);
  // Every byte fed so far.
  const std::string& Fed() const { return fed_; }

  Cell At(int column, int row) const;
  // The characters of a row, trailing blanks removed.
  std::string Line(int row) const;
  // The whole screen as UTF-8, one line per row: for messages.
  std::string Dump() const;
  int CursorColumn() const;
  int CursorRow() const;

 private:
  void FeedByte(uint8_t b);
  void Sequence(std::string_view seq);
  void Glyph(uint8_t b);
  // One character's UTF-8 drawn where the cursor is.
  void Draw(std::string_view utf8);
  void Utf8Byte(uint8_t b);
  void Write(std::string_view utf8);

  Caller& line_;
  Charset charset_;
  Terminal terminal_;
  std::string char_;  // a UTF-8 character being collected
  size_t charLength_ = 0;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  std::string fed_;
  std::string seq_;  // an escape sequence being collected
  int savedRow_ = 0, savedColumn_ = 0;
};

// What differs between the caller's screen and the sysop's video memory in rows first to last:
// the character and colours of every cell (a blank or invisible cell by its background only;
// without colours, the characters alone) and, if asked, the cursor. Empty when they agree;
// otherwise the differences and both screens.
std::string CompareScreens(const CallerScreen& caller, int firstRow = 1, int lastRow = 24,
                           bool cursor = true, bool colours = true);

}  // namespace sim
