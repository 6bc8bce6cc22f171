// The caller's screen as tests read it: what an ANSI-BBS terminal shows for the bytes the PC
// sent, in PC characters and colours, and its comparison with the sysop's screen.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios/video.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/console.h"
#include "sim/caller.h"
#include "sim/caller_screen.h"
#include "sim/machine.h"

namespace {

// One row of the table: Bytes go to a fresh screen, then a single cell and the final cursor are
// checked. Columns and rows count from 1.
struct ScreenCase {
  const char* Name;
  std::string Bytes;
  int Column, Row;       // a cell to look at
  // A PC text attribute: foreground in the low four bits, background in bits 4 to 6, blink in bit
  // 7.
  uint8_t Character, Attribute;
  int CursorColumn, CursorRow;
};

std::ostream& operator<<(std::ostream& o, const ScreenCase& c) { return o << c.Name; }

class CallerScreenCases : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CallerScreenCases, Shows) {
  const ScreenCase& c = GetParam();
  sim::Caller line;
  sim::CallerScreen screen(line);
  screen.Feed(c.Bytes);
  sim::Cell cell = screen.At(c.Column, c.Row);
  EXPECT_EQ(cell.Character, c.Character) << screen.Dump();
  EXPECT_EQ(cell.Attribute, c.Attribute);
  EXPECT_EQ(screen.CursorColumn(), c.CursorColumn);
  EXPECT_EQ(screen.CursorRow(), c.CursorRow);
}

// ANSI and the PC number colours differently: red is 31 in ANSI but 4 on the PC, blue is 44 but 1,
// so blinking red on blue is 80h + 10h + 04h = 94h. In the wrap case the 80th x already moves the
// cursor to row 2, so CR LF puts z on row 3.
INSTANTIATE_TEST_SUITE_P(
    Terminal, CallerScreenCases,
    ::testing::Values(
        ScreenCase{"plain text in the default colours", "ab", 2, 1, 'b', 0x07, 3, 1},
        ScreenCase{"bright yellow on black", "\x1b[0m\x1b[1m\x1b[40m\x1b[33mY", 1, 1, 'Y', 0x0E, 2, 1},
        ScreenCase{"blinking red on blue", "\x1b[0m\x1b[5m\x1b[44m\x1b[31mR", 1, 1, 'R', 0x94, 2, 1},
        ScreenCase{"ANSI white is PC light grey", "\x1b[0m\x1b[47m\x1b[30mk", 1, 1, 'k', 0x70, 2, 1},
        ScreenCase{"code page 437 box drawing", "\xda\xc4\xbf", 3, 1, 0xBF, 0x07, 4, 1},
        ScreenCase{"code page 437 glyphs below 20h", "\x01\x10", 2, 1, 0x10, 0x07, 3, 1},
        ScreenCase{"the last column wraps at once", std::string(80, 'x') + "\r\nz", 1, 3, 'z', 0x07, 2, 3},
        ScreenCase{"cursor position", "\x1b[14;40H*", 40, 14, '*', 0x07, 41, 14},
        ScreenCase{"clear screen homes the cursor", "\x1b[5;5Hq\x1b[2J", 5, 5, ' ', 0x07, 1, 1},
        ScreenCase{"form feed clears and homes", "\x1b[5;5Hq\x0c", 5, 5, ' ', 0x07, 1, 1},
        ScreenCase{"save and restore the cursor", "\x1b[3;7H\x1b[s\x1b[20;1Habc\x1b[u!", 7, 3, '!', 0x07, 8, 3},
        ScreenCase{"clear to end of line in background colour",
                   "abcdef\x1b[3D\x1b[0m\x1b[44m\x1b[37m\x1b[0K", 5, 1, ' ', 0x17, 4, 1}),
    [](const auto& info) {
      std::string n = info.param.Name;
      // Test names may hold only letters, digits and underscores, and must stay distinct after
      // this replacement.
      for (char& ch : n)
        if (!isalnum(uint8_t(ch))) ch = '_';
      return n;
    });

TEST(CallerScreen, TakesWhatTheLineReceivedAndAnswersACursorReport) {
  sim::Caller line;
  sim::CallerScreen screen(line);
  const uint8_t text[] = "\x1b[3;12H\x1b[6n";
  // The size less one leaves out the literal's closing zero byte.
  line.Send(text, sizeof text - 1);
  EXPECT_EQ(screen.Update(), sizeof text - 1);
  EXPECT_EQ(line.Received(), "");
  std::string reply;
  uint8_t b[64], e[64];
  // The report comes back as the caller's own input, read here from the PC's end of the line.
  size_t n = line.Receive(b, e, sizeof b);
  reply.assign(reinterpret_cast<char*>(b), n);
  EXPECT_EQ(reply, "\x1b[3;12R");
}

// The same text written on the sysop's console and sent to the caller: both screens agree;
// a changed character and a changed colour are both found, with their place.
TEST(CompareScreens, FindsEqualScreensAndEveryDifference) {
  sim::Machine m;
  sim::Caller line;
  sim::CallerScreen screen(line);
  pc::ClrScr();
  pc::CurrentAttribute = 0x1E;
  pc::GotoXY(10, 4);
  pc::WriteString("Grid \xdb");
  screen.Feed("\x1b[0m\x1b[1m\x1b[44m\x1b[33m\x1b[4;10HGrid \xdb");
  EXPECT_EQ(sim::CompareScreens(screen), "");

  // This leaves the caller's cursor at column 11, so the sysop's is moved there from column 16 and
  // only the character differs.
  screen.Feed("\x1b[4;10Hg");
  pc::GotoXY(11, 4);
  std::string diff = sim::CompareScreens(screen);
  EXPECT_NE(diff.find("row 4 column 10: caller g 1Eh, sysop G 1Eh"), std::string::npos) << diff;

  // The reset drops bold, so 33 gives brown (6) instead of yellow (14): 16h against 1Eh.
  screen.Feed("\x1b[4;10H\x1b[0m\x1b[44m\x1b[33mG");
  diff = sim::CompareScreens(screen);
  EXPECT_NE(diff.find("row 4 column 10: caller G 16h, sysop G 1Eh"), std::string::npos) << diff;

  // Blue and 33 are still set from the previous feed, so bold alone restores 1Eh; the last move
  // then parts the cursors.
  screen.Feed("\x1b[4;10H\x1b[1mG\x1b[9;9H");
  diff = sim::CompareScreens(screen);
  EXPECT_EQ(diff.find(" column 10:"), std::string::npos) << diff;
  EXPECT_NE(diff.find("cursor: caller column 9 row 9, sysop column 11 row 4"), std::string::npos) << diff;
  // The cursors still differ here, so the empty result shows that false leaves them out of the
  // comparison.
  EXPECT_EQ(sim::CompareScreens(screen, 1, 24, false), "");
}

}  // namespace
