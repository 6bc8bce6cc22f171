#include "sim/caller_screen.h"

#include <vterm.h>

#include <cstdio>

#include "pc/bios/cp437.h"

namespace sim {

namespace {
constexpr int Rows = 25, Columns = 80;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr uint8_t AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Reply(const char* s, size_t len, void* user) {
  static_cast<Caller*>(user)->Write(std::string_view(s, len));
}

uint8_t PcColour(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return foreground ? 7 : 0;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return foreground ? 7 : 0;
  uint8_t i = c.indexed.idx;
  if (i < 8) return AnsiToPc[i];
  if (i < 16) return uint8_t(AnsiToPc[i - 8] + 8);
  return foreground ? 7 : 0;
}

bool Blank(uint8_t c) { return c == 0x00 || c == 0x20 || c == 0xFF; }
// A cell shows nothing but its background: a blank, or text in the background's own colour.
bool Invisible(Cell c) { return Blank(c.Character) || (c.Attribute & 0x0F) == ((c.Attribute >> 4) & 0x07); }

std::string Utf8(uint8_t c) {
  char u[4];
  return std::string(u, size_t(pc::Cp437ToUtf8(c, u)));
}
}  // namespace

CallerScreen::CallerScreen(Caller& line, Charset charset, Terminal terminal)
    : line_(line), charset_(charset), terminal_(terminal) {
  vt_ = vterm_new(Rows, Columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, Reply, &line_);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

size_t CallerScreen::Update() {
  std::string bytes = line_.Take();
  Feed(bytes);
  return bytes.size();
}

void CallerScreen::Feed(std::string_view bytes) {
  fed_ += bytes;
  if (terminal_ == Terminal::Xterm) return Write(bytes);
  for (unsigned char b : bytes) FeedByte(b);
}

void CallerScreen::Write(std::string_view utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }

void CallerScreen::FeedByte(uint8_t b) {
  if (charset_ == Charset::Utf8 && (b >= 0x80 || !char_.empty())) {
    if (b >= 0x80 && !seq_.empty()) {  // a sequence broken off: what came so far as it was
      Write(seq_);
      seq_.clear();
    }
    Utf8Byte(b);
    if (b >= 0x80) return;
  }
  if (!seq_.empty()) {
    if (seq_.size() == 1) {
      if (b == '[') {
        seq_ += char(b);
        return;
      }
      seq_.clear();
      if (b >= 0x20 && b <= 0x7E) {  // ESC and one character: left to the emulator
        Write(std::string("\x1b") + char(b));
        return;
      }
      Write("\x1b");
    } else if (b >= 0x20 && b <= 0x3F && seq_.size() < 32) {  // parameters and intermediates
      seq_ += char(b);
      return;
    } else if (b >= 0x40 && b <= 0x7E) {
      seq_ += char(b);
      Sequence(seq_);
      seq_.clear();
      return;
    } else {
      Write(seq_);  // broken off: what came so far as it was, then the byte on its own
      seq_.clear();
    }
  }
  switch (b) {
    case 0x1B: seq_ = "\x1b"; return;
    case 0x07: case 0x08: case 0x0A: case 0x0D: Write(std::string(1, char(b))); return;
    case 0x0C: Write("\x1b[2J\x1b[H"); return;
    default:
      if (charset_ == Charset::Utf8 && (b < 0x20 || b == 0x7F)) Write(std::string(1, char(b)));
      else Glyph(b);
      return;
  }
}

// A UTF-8 terminal: the bytes of a character are drawn together; a broken sequence, or a byte
// that cannot start one, is drawn as it is (the emulator shows U+FFFD).
void CallerScreen::Utf8Byte(uint8_t b) {
  bool continuation = (b & 0xC0) == 0x80;
  if (!char_.empty() && continuation) {
    char_ += char(b);
    if (char_.size() == charLength_) {
      Draw(char_);
      char_.clear();
    }
    return;
  }
  if (!char_.empty()) {
    Draw(char_);
    char_.clear();
  }
  if (b < 0x80) return;  // the caller goes on with it
  if (b >= 0xC2 && b <= 0xF4) {
    char_ = std::string(1, char(b));
    charLength_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return;
  }
  Draw(std::string(1, char(b)));
}

void CallerScreen::Sequence(std::string_view seq) {
  VTermPos pos;
  if (seq == "\x1b[s") {
    vterm_state_get_cursorpos(state_, &pos);
    savedRow_ = pos.row;
    savedColumn_ = pos.col;
  } else if (seq == "\x1b[u") {
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", savedRow_ + 1, savedColumn_ + 1);
    Write(move);
  } else if (seq == "\x1b[2J") {
    Write("\x1b[2J\x1b[H");
  } else {
    Write(seq);
  }
}

void CallerScreen::Glyph(uint8_t b) { Draw(Utf8(b)); }

// A character written in the last column takes the cursor to the start of the next line at
// once, as on the PC's screen (the emulator would wait for the next character).
void CallerScreen::Draw(std::string_view utf8) {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  Write(utf8);
  if (pos.col == Columns - 1) Write("\r\n");
}

Cell CallerScreen::At(int column, int row) const {
  if (column < 1 || column > Columns || row < 1 || row > Rows) return {0, 0};
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  int ch = cell.chars[0] == 0 ? 0x20 : pc::UnicodeToCp437(cell.chars[0]);
  uint8_t fg = PcColour(cell.fg, true);
  uint8_t bg = PcColour(cell.bg, false) & 0x07;
  if (cell.attrs.bold && fg < 8) fg = uint8_t(fg + 8);
  if (cell.attrs.reverse) {
    uint8_t t = fg;
    fg = bg;
    bg = t & 0x07;
  }
  uint8_t attribute = uint8_t(fg | bg << 4 | (cell.attrs.blink ? 0x80 : 0));
  return {uint8_t(ch < 0 ? '?' : ch), attribute};
}

std::string CallerScreen::Line(int row) const {
  std::string s;
  for (int c = 1; c <= Columns; ++c) s += char(At(c, row).Character);
  while (!s.empty() && Blank(uint8_t(s.back()))) s.pop_back();
  return s;
}

std::string CallerScreen::Dump() const {
  std::string out;
  for (int r = 1; r <= Rows; ++r) {
    for (char c : Line(r)) out += Utf8(uint8_t(c));
    out += '\n';
  }
  return out;
}

int CallerScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

int CallerScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

std::string CompareScreens(const CallerScreen& caller, int firstRow, int lastRow, bool cursor, bool colours) {
  std::string diffs;
  int count = 0;
  char line[128];
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = 1; c <= Columns; ++c) {
      Cell a = caller.At(c, r), b = ScreenCell(c, r);
      bool same = !colours ? a.Character == b.Character || (Blank(a.Character) && Blank(b.Character))
                  : Invisible(a) && Invisible(b) ? ((a.Attribute ^ b.Attribute) & 0x70) == 0
                                                 : a.Character == b.Character && a.Attribute == b.Attribute;
      if (same) continue;
      if (++count <= 12) {
        std::snprintf(line, sizeof line, "row %d column %d: caller %s %02Xh, sysop %s %02Xh\n", r, c,
                      Utf8(a.Character).c_str(), a.Attribute, Utf8(b.Character).c_str(), b.Attribute);
        diffs += line;
      }
    }
  }
  if (count > 12) diffs += std::to_string(count - 12) + " more cells differ\n";
  if (cursor && (caller.CursorColumn() != ScreenCursorColumn() || caller.CursorRow() != ScreenCursorRow())) {
    std::snprintf(line, sizeof line, "cursor: caller column %d row %d, sysop column %d row %d\n",
                  caller.CursorColumn(), caller.CursorRow(), ScreenCursorColumn(), ScreenCursorRow());
    diffs += line;
  }
  if (diffs.empty()) return diffs;
  return diffs + "--- caller\n" + caller.Dump() + "--- sysop\n" + ScreenDump();
}

}  // namespace sim
