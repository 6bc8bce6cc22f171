#include "host/terminal_screen.h"

#include <curses.h>
#include <term.h>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/terminal_glyphs.h"
#include "pc/bios/cp437.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"

namespace host {

namespace {

struct Shadow {
  uint8_t Character = 0, Attribute = 0;
  bool Drawn = false;
};

struct Terminal {
  bool Taken = false;
  SCREEN* Screen = nullptr;
  FILE* Out = nullptr;
  FILE* In = nullptr;
  termios Saved{};  // the settings as found
  bool HaveSaved = false;
  int Foregrounds = 0;       // pairs for 16 or 8 (bright as bold) foregrounds on 8 backgrounds; 0: none
  ConsoleGlyph Glyphs[256];  // how each code page 437 character is drawn here
  Shadow Cells[pc::TextRows][pc::TextColumns];
  // The screen as last drawn, for a quick look and to draw it anew after a resize.
  uint8_t LastCells[pc::TextBytes] = {};
  int LastCursor = -1;  // row * 256 + column, -1 hidden
  bool LastBlink = true, LastMono = false;
  bool Dirty = true;     // something besides the cells needs drawing
  int CursorState = -1;  // as last set with curs_set
  int LastLines = 0, LastCols = 0;
};
Terminal Term;

// What RestoreScreenTerminalNow writes: the terminal's own strings for leaving the full-screen
// mode, normal attributes, a visible cursor and the cursor keys' normal mode.
char ResetStrings[256];
size_t ResetLength = 0;

void AddResetString(const char* cap) {
  char* s = tigetstr(const_cast<char*>(cap));
  if (!s || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (ResetLength + n >= sizeof ResetStrings) return;
  std::memcpy(ResetStrings + ResetLength, s, n);
  ResetLength += n;
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses colours.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A colour pair for every foreground (16, or 8 with bold for bright) on every background. Grey
// on black, the PC's plain cell, is pair 0, which ncurses draws as the colours it is told to
// assume (setting them, not the terminal's own defaults): so 8 x 8 fit the 64 pairs of an
// 8-colour terminal, 16 x 8 in 128.
short PairOf(int fg, int bg) {
  constexpr int Grey = 7;
  int n = fg + Term.Foregrounds * bg;
  return short(n == Grey ? 0 : n < Grey ? n + 1 : n);
}

void SetUpColours() {
  Term.Foregrounds = 0;
  if (!has_colors() || start_color() == ERR) return;
  int foregrounds = COLORS >= 16 && COLOR_PAIRS >= 128 ? 16 : COLORS >= 8 && COLOR_PAIRS >= 64 ? 8 : 0;
  if (!foregrounds) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0 is white on black already where this fails
  Term.Foregrounds = foregrounds;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < foregrounds; ++fg)
      if (short pair = PairOf(fg, bg))
        init_pair(pair, short(CursesColour[fg & 7] + (fg & 8)), CursesColour[bg]);
}

// A cell's attribute as curses attributes and a colour pair.
void CursesLook(uint8_t attribute, attr_t& attrs, short& pair) {
  attrs = A_NORMAL;
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  if (attribute & 0x80) {
    if (Term.LastBlink) attrs |= A_BLINK;
    else bg |= 8;  // bright background: shown as the plain one, the terminal has no more
  }
  bg &= 7;
  if (Term.LastMono) {
    // Monochrome: 70h reverse, no foreground invisible, 01h underlined, bit 3 bright.
    bool reverse = (attribute & 0x77) == 0x70;
    bool invisible = (attribute & 0x07) == 0 && !reverse;
    if ((attribute & 0x07) == 0x01) attrs |= A_UNDERLINE;
    fg = reverse ? 0 : invisible ? 0 : 7 | (attribute & 0x08);
    bg = reverse ? 7 : 0;
  }
  switch (Term.Foregrounds) {
    case 16:
      pair = PairOf(fg, bg);
      break;
    case 8:
      pair = PairOf(fg & 7, bg);
      if (fg & 8) attrs |= A_BOLD;
      break;
    default:
      pair = 0;
      if (fg & 8) attrs |= A_BOLD;
      if (bg == 7 || (bg != 0 && (fg & 7) == 0)) attrs |= A_REVERSE;
      break;
  }
}

void DrawCell(int row, int col, uint8_t ch, uint8_t attribute) {
  attr_t attrs;
  short pair;
  CursesLook(attribute, attrs, pair);
  const ConsoleGlyph& g = Term.Glyphs[ch];
  wchar_t glyph[2] = {g.Character, 0};
  cchar_t cc;
  setcchar(&cc, glyph, attrs | g.Attributes, pair, nullptr);
  mvadd_wch(row, col, &cc);  // the bottom-right cell reports ERR but is drawn
}

void ForgetScreen() {
  for (auto& row : Term.Cells)
    for (auto& c : row) c.Drawn = false;
  Term.Dirty = true;
}

int CursorStateOf(const ScreenView& s) { return s.CursorShown ? s.CursorRow * 256 + s.CursorColumn : -1; }

// Draws the screen last taken in (Term.LastCells and the cursor) where it differs from what the
// terminal shows.
void DrawLast() {
  Term.Dirty = false;
  if (LINES != Term.LastLines || COLS != Term.LastCols) {
    Term.LastLines = LINES;
    Term.LastCols = COLS;
    clear();
    ForgetScreen();
    Term.Dirty = false;
  }
  bool tooSmall = LINES < pc::TextRows || COLS < pc::TextColumns;
  int rows = tooSmall ? std::min(pc::TextRows, LINES - 1) : pc::TextRows;
  int cols = std::min(pc::TextColumns, COLS);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const uint8_t* cell = Term.LastCells + (r * pc::TextColumns + c) * 2;
      Shadow& s = Term.Cells[r][c];
      if (s.Drawn && s.Character == cell[0] && s.Attribute == cell[1]) continue;
      s = {cell[0], cell[1], true};
      DrawCell(r, c, cell[0], cell[1]);
    }
  if (tooSmall) {
    char line[96];
    std::snprintf(line, sizeof line, "Needs 80 x 25, this is %d x %d", COLS, LINES);
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, 0, line, COLS);
    attrset(A_NORMAL);
    clrtoeol();
  }
  int row = Term.LastCursor >= 0 ? Term.LastCursor / 256 : 0, col = Term.LastCursor >= 0 ? Term.LastCursor % 256 : 0;
  bool show = Term.LastCursor >= 0 && row < rows && col < cols;
  if (show) move(row, col);
  int want = show ? 1 : 0;
  if (want != Term.CursorState) {
    curs_set(want);
    Term.CursorState = want;
  }
  refresh();
}

// Why the terminal that TERM names cannot hold the screen (empty when it can).
std::string WhyNoScreen() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK)
    return status == 1 ? "the terminal cannot address the cursor" : "the terminal's type is not known";
  const char* cup = tigetstr(const_cast<char*>("cup"));
  std::string error;
  if (!cup || cup == reinterpret_cast<const char*>(-1))
    error = std::string("the terminal (") + termname() + ") cannot address the cursor";
  del_curterm(cur_term);
  return error;
}

// Scan codes of the main keys of a PC keyboard for the ASCII characters they type.
uint8_t ScanOfCharacter(unsigned char c) {
  static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') return pc::scan::Space;
  for (int r = 0; r < 4; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c || shifted[r][i] == c) return uint8_t(first[r] + i);
  return 0;
}
}  // namespace

bool PcKeyFor(int k, bool isKeyCode, unsigned char& ch, unsigned char& scan) {
  ch = 0;
  scan = 0;
  if (isKeyCode) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) scan = uint8_t(pc::scan::F1 + k - KEY_F(1));
    else if (k >= KEY_F(13) && k <= KEY_F(22)) scan = uint8_t(pc::scan::ShiftF1 + k - KEY_F(13));
    else if (k >= KEY_F(25) && k <= KEY_F(34)) scan = uint8_t(pc::scan::CtrlF1 + k - KEY_F(25));
    else if (k >= KEY_F(49) && k <= KEY_F(58)) scan = uint8_t(pc::scan::AltF1 + k - KEY_F(49));
    else switch (k) {
        case KEY_UP: scan = pc::scan::Up; break;
        case KEY_DOWN: scan = pc::scan::Down; break;
        case KEY_LEFT: scan = pc::scan::Left; break;
        case KEY_RIGHT: scan = pc::scan::Right; break;
        case KEY_HOME: scan = pc::scan::Home; break;
        case KEY_END: scan = pc::scan::End; break;
        case KEY_PPAGE: scan = pc::scan::PgUp; break;
        case KEY_NPAGE: scan = pc::scan::PgDn; break;
        case KEY_IC: scan = pc::scan::Ins; break;
        case KEY_DC: scan = pc::scan::Del; break;
        case KEY_B2: scan = pc::scan::Centre; break;
        case KEY_BTAB: scan = pc::scan::Tab; break;
        case KEY_ENTER: ch = 13; scan = pc::scan::Enter; break;
        case KEY_BACKSPACE: ch = 8; scan = pc::scan::Backspace; break;
        default: return false;
      }
    return true;
  }
  switch (k) {
    case 13: ch = 13; scan = pc::scan::Enter; return true;
    case 8:
    case 127: ch = 8; scan = pc::scan::Backspace; return true;
    case 27: ch = 27; scan = pc::scan::Esc; return true;
    case 9: ch = 9; scan = pc::scan::Tab; return true;
    case 0: return false;  // a 0 would read as the first half of an extended key
    default: break;
  }
  if (k >= 1 && k <= 26) {  // control letters: their codes, the letter's key
    ch = uint8_t(k);
    scan = ScanOfCharacter(uint8_t('a' + k - 1));
    return true;
  }
  if (k >= 28 && k <= 31) {
    static const uint8_t scans[] = {0x2B, 0x1B, 0x07, 0x0C};
    ch = uint8_t(k);
    scan = scans[k - 28];
    return true;
  }
  if (k < 0x7F) {
    ch = uint8_t(k);
    scan = ScanOfCharacter(ch);
    return true;
  }
  int c = pc::UnicodeToCp437(char32_t(k));  // typed glyphs of code page 437 (é, ß, ...)
  if (c <= 0 || c < 0x80) return false;
  ch = uint8_t(c);
  return true;
}

bool TakeScreenTerminal(std::string& error) {
  error.clear();
  if (Term.Taken) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (error = WhyNoScreen(); !error.empty()) return false;
  Term.HaveSaved = tcgetattr(STDIN_FILENO, &Term.Saved) == 0;
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  int out = dup(STDOUT_FILENO), in = dup(STDIN_FILENO);
  Term.Out = out >= 0 ? fdopen(out, "w") : nullptr;
  Term.In = in >= 0 ? fdopen(in, "r") : nullptr;
  if (Term.Out && Term.In) Term.Screen = newterm(nullptr, Term.Out, Term.In);
  if (!Term.Screen) {
    if (Term.Out) std::fclose(Term.Out);
    else if (out >= 0) close(out);
    if (Term.In) std::fclose(Term.In);
    else if (in >= 0) close(in);
    Term.Out = Term.In = nullptr;
    return false;
  }
  set_term(Term.Screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  SetUpColours();
  ChooseConsoleGlyphs(Term.Glyphs);
  ResetLength = 0;
  for (const char* cap : {"rmcup", "rmacs", "sgr0", "cnorm", "rmkx"}) AddResetString(cap);
  Term.Taken = true;
  Term.CursorState = -1;
  Term.LastLines = Term.LastCols = 0;
  Term.LastCursor = -1;
  std::memset(Term.LastCells, 0, sizeof Term.LastCells);
  ForgetScreen();
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(HandBackScreenTerminal);
  }
  return true;
}

bool ScreenTerminalTaken() { return Term.Taken; }

void DrawScreen(const ScreenView& s) {
  if (!Term.Taken) return;
  int cursor = CursorStateOf(s);
  if (!Term.Dirty && LINES == Term.LastLines && COLS == Term.LastCols && cursor == Term.LastCursor &&
      s.Blink == Term.LastBlink && s.Mono == Term.LastMono &&
      std::memcmp(s.Cells, Term.LastCells, sizeof Term.LastCells) == 0)
    return;  // nothing has changed since the last drawing
  if (s.Blink != Term.LastBlink || s.Mono != Term.LastMono) ForgetScreen();  // every cell looks different
  std::memcpy(Term.LastCells, s.Cells, sizeof Term.LastCells);
  Term.LastCursor = cursor;
  Term.LastBlink = s.Blink;
  Term.LastMono = s.Mono;
  DrawLast();
}

bool NextTerminalKey(int& key, bool& isKeyCode) {
  if (!Term.Taken) return false;
  wint_t k;
  int kind;
  while ((kind = get_wch(&k)) != ERR) {
    if (kind == KEY_CODE_YES && k == KEY_RESIZE) {
      DrawLast();
      continue;
    }
    key = int(k);
    isKeyCode = kind == KEY_CODE_YES;
    return true;
  }
  return false;
}

int ScreenTerminalFd() { return Term.Taken ? fileno(Term.In) : -1; }

void RestoreScreenTerminalNow() {
  if (!Term.Taken) return;
  if (ResetLength) (void)!write(STDOUT_FILENO, ResetStrings, ResetLength);
  if (Term.HaveSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &Term.Saved);
}

void HandBackScreenTerminal() {
  if (!Term.Taken) return;
  Term.Taken = false;
  curs_set(1);
  attrset(A_NORMAL);
  refresh();
  endwin();
  delscreen(Term.Screen);
  Term.Screen = nullptr;
  std::fflush(Term.Out);
  std::fclose(Term.Out);
  std::fclose(Term.In);
  Term.Out = Term.In = nullptr;
  if (Term.HaveSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &Term.Saved);
}

void ScreenTerminalBeep() {
  if (Term.Taken) beep();
}

}  // namespace host
