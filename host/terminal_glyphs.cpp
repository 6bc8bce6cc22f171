/*
 * Fills a 256-entry table in one pass, so that drawing a cell later is a plain lookup. Each code
 * tries the locale first, then the curses glyphs, then two ASCII strings. Those strings cover
 * every code between them, so no entry stays unset. The result depends on the locale and terminal
 * active at the call, and a change of either needs another run.
 */
#include "host/terminal_glyphs.h"

#include <climits>
#include <cwchar>

#include "pc/bios/cp437.h"

namespace host {

namespace {

// The nearest ASCII character of 00h-1Fh and of 7Fh-FFh.
constexpr char LowAscii[] = " oo****.#o#o+dd*><|!PS_|^v><L-^v";
constexpr char HighAscii[] =
    "^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 80h-9Fh
    "aiounNao?--%%!<>"                  // A0h-AFh
    "###|++++++|+++++++++-++++++++-++"  // B0h-CFh
    "++++++++++######"                  // D0h-DFh
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";  // E0h-FFh
// The added 1 is the terminating NUL: 7Fh to FFh makes 81h characters.
static_assert(sizeof LowAscii == 0x20 + 1 && sizeof HighAscii == 0x81 + 1);

char NearestAscii(uint8_t c) {
  if (c < 0x20) return LowAscii[c];
  if (c < 0x7F) return char(c);
  // The string starts at 7Fh: 82h (é) gives index 3, the 'e' after "^Cu".
  return HighAscii[c - 0x7F];
}

// The alternate set's glyph nearest to a code page 437 character, or 0 where it has none.
chtype AlternateGlyph(uint8_t c) {
  // The ACS_ names read a table that curses fills at start-up, so these values cannot be
  // compile-time constants.
  switch (c) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xB0: return ACS_BOARD;
    case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x9C: return ACS_STERLING;
    case 0xE3: return ACS_PI;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xF8: return ACS_DEGREE;
    default: return 0;
  }
}

// The locale encodes the character, and it takes one cell.
bool LocaleShows(char32_t u) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  // wcwidth gives 0 for a combining character, 2 for a wide one and -1 for an unprintable one.
  // Each would break the grid of one column per cell.
  return std::wcrtomb(bytes, wchar_t(u), &state) != size_t(-1) && wcwidth(wchar_t(u)) == 1;
}

}  // namespace

void ChooseConsoleGlyphs(ConsoleGlyph (&glyphs)[256]) {
  for (int c = 0; c < 256; ++c) {
    char32_t u = pc::Cp437ToUnicode[c];
    if (LocaleShows(u)) {
      glyphs[c] = {wchar_t(u), A_NORMAL};
    } else if (chtype alternate = AlternateGlyph(uint8_t(c))) {
      // An ACS_ value packs a character with A_ALTCHARSET; without that attribute the bare
      // character would show, often a letter.
      glyphs[c] = {wchar_t(alternate & A_CHARTEXT), attr_t(alternate & A_ATTRIBUTES)};
    } else {
      glyphs[c] = {wchar_t(NearestAscii(uint8_t(c))), A_NORMAL};
    }
  }
}

}  // namespace host
