// What the caller's ANSI terminal shows of the bytes the door sent: libvterm, 80 x 25, fed with
// code page 437 turned into UTF-8, read back as PC characters and colour attributes. Two things
// are made to behave as a BBS caller's terminal does: a clear screen also homes the cursor, and
// a character in the last column moves the cursor to the next line at once.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/bios/cp437.h"
#include "sim/screen.h"

namespace sysop {

class CallerTerminal {
 public:
  CallerTerminal() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~CallerTerminal() { vterm_free(vt_); }
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  void Feed(std::string_view bytes) {
    for (unsigned char b : bytes) {
      if (!sequence_.empty()) {
        sequence_ += char(b);
        if (sequence_.size() > 2 && b >= 0x40 && b <= 0x7E) {
          Write(sequence_);
          if (sequence_ == "\x1b[2J") Write("\x1b[H");
          sequence_.clear();
        }
        continue;
      }
      if (b == 0x1B) {
        sequence_ = "\x1b";
      } else if (b == 8 || b == 10 || b == 13 || b == 7) {
        Write(std::string(1, char(b)));
      } else {
        VTermPos pos;
        vterm_state_get_cursorpos(state_, &pos);
        char u[4];
        Write(std::string_view(u, size_t(pc::Cp437ToUtf8(b, u))));
        if (pos.col == 79) Write("\r\n");
      }
    }
  }

  sim::Cell At(int column, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int ch = cell.chars[0] == 0 ? ' ' : pc::UnicodeToCp437(cell.chars[0]);
    uint8_t fg = Colour(cell.fg, 7), bg = Colour(cell.bg, 0) & 7;
    if (cell.attrs.bold) fg |= 8;
    return {uint8_t(ch < 0 ? '?' : ch), uint8_t(fg | bg << 4 | (cell.attrs.blink ? 0x80 : 0))};
  }
  int CursorColumn() const { return Cursor().col + 1; }
  int CursorRow() const { return Cursor().row + 1; }

  // The first cell of rows 1-24 (but the row left out) that differs from the sysop's screen
  // ("column,row"), or "cursor" when only the cursor differs (if asked), or empty. A blank
  // shows only its background.
  std::string DifferenceFromSysop(int leftOut = 0, bool cursor = true) const {
    for (int r = 1; r <= 24; ++r)
      if (r != leftOut)
      for (int c = 1; c <= 80; ++c) {
        sim::Cell a = At(c, r), b = sim::ScreenCell(c, r);
        bool blankA = a.Character == ' ' || a.Character == 0, blankB = b.Character == ' ' || b.Character == 0;
        bool same = blankA && blankB ? ((a.Attribute ^ b.Attribute) & 0x70) == 0
                                     : a.Character == b.Character && a.Attribute == b.Attribute;
        if (!same) return std::to_string(c) + "," + std::to_string(r);
        }
    if (cursor && (CursorColumn() != sim::ScreenCursorColumn() || CursorRow() != sim::ScreenCursorRow()))
      return "cursor";
    return "";
  }

 private:
  static uint8_t Colour(const VTermColor& c, uint8_t byDefault) {
    static constexpr uint8_t AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c) || !VTERM_COLOR_IS_INDEXED(&c))
      return byDefault;
    return c.indexed.idx < 8 ? AnsiToPc[c.indexed.idx] : uint8_t(AnsiToPc[c.indexed.idx & 7] + 8);
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
  }
  void Write(std::string_view s) { vterm_input_write(vt_, s.data(), s.size()); }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  std::string sequence_;
};

}  // namespace sysop
