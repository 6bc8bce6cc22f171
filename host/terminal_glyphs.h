// How the console draws each code page 437 character in the locale and on the terminal at hand:
// its own Unicode glyph where the locale can encode it as one cell; otherwise the nearest glyph
// of the terminal's alternate character set (box drawing, with double lines as single ones,
// shades, blocks, arrows and a few symbols), which ncurses itself replaces by ASCII on a
// terminal without one; otherwise the nearest ASCII character (é as e, ☺ as o).
#pragma once
#include <curses.h>

#include <cstdint>

namespace host {

struct ConsoleGlyph {
  wchar_t Character = L' ';
  attr_t Attributes = A_NORMAL;  // A_ALTCHARSET for a glyph of the alternate set
};

// The glyphs for the current locale and ncurses terminal (after newterm, which reads the
// terminal's alternate set).
void ChooseConsoleGlyphs(ConsoleGlyph (&glyphs)[256]);

}  // namespace host
