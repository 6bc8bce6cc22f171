// Writes the page's code page 437 module (cp437.js) from the table the sysop's console draws
// with, so that the browser and the console show the same glyph for every code.
#include <cstdio>

#include "pc/bios/cp437.h"

int main() {
  std::printf("// Made by the build from pc/bios/cp437.h: the glyphs of codes 80h-FFh.\nexport const Cp437High = '");
  for (int code = 0x80; code < 0x100; ++code) {
    char utf8[4];
    int n = pc::Cp437ToUtf8(uint8_t(code), utf8);
    std::fwrite(utf8, 1, size_t(n), stdout);
  }
  std::printf("';\n");
  return 0;
}
