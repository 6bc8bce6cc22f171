// The terminal's keys as PC keys: ncurses key codes and characters to character and scan code.
#include <gtest/gtest.h>

#include <curses.h>

#include "host/terminal_screen.h"

namespace {

struct KeyCase {
  int Curses;
  bool IsKeyCode;
  int Character, Scan;
};

TEST(TerminalKeys, MappedToPcScanCodes) {
  const KeyCase cases[] = {
      {KEY_F(1), true, 0, 59},    {KEY_F(10), true, 0, 68},   {KEY_F(5), true, 0, 63},
      {KEY_F(13), true, 0, 84},   // shift-F1
      {KEY_UP, true, 0, 72},      {KEY_DOWN, true, 0, 80},    {KEY_LEFT, true, 0, 75},
      {KEY_RIGHT, true, 0, 77},   {KEY_HOME, true, 0, 71},    {KEY_END, true, 0, 79},
      {KEY_PPAGE, true, 0, 73},   {KEY_NPAGE, true, 0, 81},   {KEY_IC, true, 0, 82},
      {KEY_DC, true, 0, 83},      {KEY_ENTER, true, 13, 0x1C}, {KEY_BACKSPACE, true, 8, 0x0E},
      {13, false, 13, 0x1C},      {127, false, 8, 0x0E},      {8, false, 8, 0x0E},
      {27, false, 27, 0x01},      {9, false, 9, 0x0F},        {1, false, 1, 0x1E},  // ctrl-A
      {26, false, 26, 0x2C},      // ctrl-Z
      {'a', false, 'a', 0x1E},    {'A', false, 'A', 0x1E},    {'1', false, '1', 0x02},
      {'!', false, '!', 0x02},    {' ', false, ' ', 0x39},    {'/', false, '/', 0x35},
      {0xE9, false, 0x82, 0},     // é, code page 437 82h
  };
  for (const KeyCase& c : cases) {
    unsigned char ch = 0xAA, scan = 0xAA;
    ASSERT_TRUE(host::PcKeyFor(c.Curses, c.IsKeyCode, ch, scan)) << c.Curses;
    EXPECT_EQ(ch, c.Character) << c.Curses;
    EXPECT_EQ(scan, c.Scan) << c.Curses;
  }
}

TEST(TerminalKeys, KeysWithoutAPcKeyAreDropped) {
  unsigned char ch, scan;
  EXPECT_FALSE(host::PcKeyFor(KEY_MOUSE, true, ch, scan));
  EXPECT_FALSE(host::PcKeyFor(0, false, ch, scan));        // would read as an extended key
  EXPECT_FALSE(host::PcKeyFor(0x4E00, false, ch, scan));   // no glyph of code page 437
}

}  // namespace
