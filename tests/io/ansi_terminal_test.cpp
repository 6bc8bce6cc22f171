// The local terminal interpreter, case by case: bytes pushed at a known screen, effects on the
// video memory, the cursor and the current colour expected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/io/ansi_terminal.h"
#include "door/util/local_screen.h"
#include "pc/runtime/console.h"
#include "sim/machine.h"
#include "sim/screen.h"

using door::AnsiInSequence;
using door::AnsiPutChar;
using door::AnsiTerminal;
using door::ClearWindow;
using door::PortError;
using door::PortHandle;
using door::PutCell;
using door::ReplyByteHook;

namespace {

// Pushes byte sequences through the interpreter and reads the effect back from the simulated
// screen and console. Each test creates its own sim::Machine, calls Prepare to set a known state,
// and only then pushes bytes. Most sequences are rows of one table run by a parameterised test;
// colours of cleared cells, bells, the in-sequence state and cursor reports have separate tests.
// The hooks are lambdas without captures, so they report through variables at file scope such as
// these two counters.
int bells, clears;

// The door's window (rows 1-24) filled with '.' in 07h, row 25 with '=' in 07h, the cursor at
// (x, y) and the attribute given.
void Prepare(int x, int y, uint8_t attribute) {
  // The full window lets the fill reach row 25; the window is cut to 24 rows afterwards, before
  // the cursor is placed.
  pc::Window(1, 1, 80, 25);
  pc::CurrentAttribute = 0x07;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) PutCell(uint8_t(c), uint8_t(r), r == 25 ? '=' : '.', 7, 0);
  pc::Window(1, 1, 80, 24);
  pc::GotoXY(x, y);
  pc::CurrentAttribute = attribute;
  AnsiTerminal.AnsiBellHook = [] { ++bells; };
  // The hook clears as well as counts, so a case can check both the blank cells and the number of
  // calls.
  AnsiTerminal.AnsiClearHook = [] { ++clears; ClearWindow(); };
  bells = clears = 0;
}

// The interpreter keeps its state between bytes and between calls, so a sequence may be spread
// over several pushes.
void Push(const std::string& bytes) {
  for (char c : bytes) AnsiPutChar(c);
}

// Rows and columns count from 1, and the length of Text decides how many cells are compared.
struct Cells {
  int Row, Column;
  std::string Text;  // expected characters from that column on
};

// Rows are filled in by position, so the order of the members matters. Clears comes last and
// defaults to 0, which lets rows that expect no call of the clear hook leave it out. An empty
// Screen checks no cells, only the cursor, the attribute and the count.
struct Case {
  const char* Name;
  int X, Y;
  uint8_t Attribute;
  std::string Bytes;
  int ExpectX, ExpectY;  // cursor afterwards
  int ExpectAttribute;   // current attribute afterwards
  std::vector<Cells> Screen;
  int Clears = 0;
};

// Attributes hold the background in the high digit: 1;31;44 gives bright red 0Ch plus blue 10h, so
// 1Ch. Reverse swaps the two colours without the bright bit: 0Fh becomes 70h, not F0h, which would
// blink, and 1Eh becomes 61h. Moves are not symmetrical: up and left stop at the edge (5 up from
// row 3 gives row 1), while down and right past the edge are ignored (99 down from row 22 stays at
// 22).
const std::vector<Case> Cases = {
    {"plain text", 5, 3, 0x1E, "ab", 7, 3, 0x1E, {{3, 4, ".ab."}}},
    {"ESC [ 2 J clears the window", 5, 3, 0x07, "\x1b[2J", 1, 1, 0x07, {{1, 1, "    "}, {24, 77, "    "}, {25, 1, "=="}}, 1},
    {"ESC [ J without a parameter clears the window", 5, 3, 0x07, "\x1b[J", 1, 1, 0x07, {{3, 1, "    "}}, 1},
    {"ESC [ 0 J clears from the cursor to the end", 5, 3, 0x07, "\x1b[0J", 5, 3, 0x07,
     {{3, 1, "....    "}, {4, 1, "    "}, {24, 80, " "}, {2, 80, "."}, {25, 1, "=="}}},
    {"ESC [ 0 J on row 24 clears from the cursor", 5, 24, 0x07, "\x1b[0J", 5, 24, 0x07,
     {{24, 1, "....    "}, {24, 80, " "}, {23, 80, "."}, {25, 1, "=="}}},
    {"ESC [ 1 J clears from the top to the cursor", 5, 3, 0x07, "\x1b[1J", 5, 3, 0x07,
     {{1, 1, "    "}, {2, 80, " "}, {3, 1, "     ."}, {4, 1, "."}}},
    {"ESC [ K without a parameter clears the line", 5, 3, 0x07, "\x1b[K", 5, 3, 0x07,
     {{3, 1, "     "}, {3, 78, "   "}, {2, 1, "."}}},
    {"ESC [ 0 K clears to the end of the line", 5, 3, 0x07, "\x1b[0K", 5, 3, 0x07, {{3, 1, "....    "}, {3, 80, " "}}},
    {"ESC [ 1 K clears from the start to the cursor", 5, 3, 0x07, "\x1b[1K", 5, 3, 0x07, {{3, 1, "     ."}}},
    {"ESC [ 3 K does nothing", 5, 3, 0x07, "\x1b[3K", 5, 3, 0x07, {{3, 1, "......"}}},
    {"ESC [ H goes to the top left", 5, 3, 0x07, "\x1b[H", 1, 1, 0x07, {}},
    {"ESC [ 5 ; H goes to column 1 of row 5", 9, 3, 0x07, "\x1b[5;H", 1, 5, 0x07, {}},
    {"ESC [ 0 ; 0 H goes to (1, 1)", 9, 3, 0x07, "\x1b[0;0H", 1, 1, 0x07, {}},
    {"ESC [ 12 ; 40 f", 9, 3, 0x07, "\x1b[12;40f", 40, 12, 0x07, {}},
    {"a position below the window is ignored", 9, 3, 0x07, "\x1b[25;1H", 9, 3, 0x07, {}},
    {"a position right of the window is ignored", 9, 3, 0x07, "\x1b[2;81H", 9, 3, 0x07, {}},
    {"ESC [ A moves up one", 9, 3, 0x07, "\x1b[A", 9, 2, 0x07, {}},
    {"ESC [ 0 A moves up one", 9, 3, 0x07, "\x1b[0A", 9, 2, 0x07, {}},
    {"ESC [ 5 A from row 3 stops at row 1", 9, 3, 0x07, "\x1b[5A", 9, 1, 0x07, {}},
    {"ESC [ 99 B near the bottom stays", 9, 22, 0x07, "\x1b[99B", 9, 22, 0x07, {}},
    {"ESC [ 2 B", 9, 22, 0x07, "\x1b[2B", 9, 24, 0x07, {}},
    {"ESC [ 3 C", 9, 3, 0x07, "\x1b[3C", 12, 3, 0x07, {}},
    {"ESC [ 90 C stays", 9, 3, 0x07, "\x1b[90C", 9, 3, 0x07, {}},
    {"ESC [ 20 D stops at column 1", 9, 3, 0x07, "\x1b[20D", 1, 3, 0x07, {}},
    {"ESC [ m resets the colour", 1, 1, 0x4E, "\x1b[m", 1, 1, 0x07, {}},
    {"bright red on blue", 1, 1, 0x07, "\x1b[1;31;44m", 1, 1, 0x1C, {}},
    {"reverse video", 1, 1, 0x07, "\x1b[7m", 1, 1, 0x70, {}},
    {"a colour under reverse video", 1, 1, 0x07, "\x1b[7m\x1b[33m", 1, 1, 0x60, {}},
    {"reverse off", 1, 1, 0x07, "\x1b[7m\x1b[27;32m", 1, 1, 0x02, {}},
    {"a reversed bright foreground does not blink", 1, 1, 0x0F, "\x1b[7m", 1, 1, 0x70, {}},
    {"blink", 1, 1, 0x07, "\x1b[5m", 1, 1, 0x87, {}},
    {"concealed", 1, 1, 0x1E, "\x1b[8m", 1, 1, 0x00, {}},
    {"unknown rendition values do nothing", 1, 1, 0x1E, "\x1b[2;38;49m", 1, 1, 0x1E, {}},
    {"two separators count as one", 1, 1, 0x07, "\x1b[1;;34m", 1, 1, 0x09, {}},
    {"= and ? are ignored", 1, 1, 0x07, "\x1b[?7h\x1b[=1;31m", 1, 1, 0x0C, {}},
    {"clear to end of line when reversed unreverses", 5, 3, 0x1E, "\x1b[7m\x1b[K", 5, 3, 0x61,
     {{3, 1, "    "}}},
    {"a sixth parameter abandons the sequence", 1, 1, 0x07, "\x1b[1;2;3;4;5;6m", 13, 1, 0x07,
     {{1, 1, "[1;2;3;4;56m."}}},
    {"ESC X prints X", 1, 1, 0x07, "\x1bX", 2, 1, 0x07, {{1, 1, "X."}}},
    {"ESC [ 5 z prints [5z", 1, 1, 0x07, "\x1b[5z", 4, 1, 0x07, {{1, 1, "[5z."}}},
    {"an over-long sequence prints its first 10", 1, 1, 0x07, "\x1b[11111222223z", 11, 1, 0x07,
     {{1, 1, "[111112222."}}},
    {"a parameter keeps five digits", 1, 1, 0x07, "\x1b[0000012H", 1, 1, 0x07, {}},
    {"ESC inside a sequence is a final character", 1, 1, 0x07, "\x1b[5\x1b[A", 6, 1, 0x07,
     {{1, 1, "[5\x1b[A."}}},
    {"save and restore the cursor", 7, 4, 0x07, "\x1b[s\x1b[10;20H\x1b[u", 7, 4, 0x07, {}},
    {"restore without a save goes to (1, 1)", 7, 4, 0x07, "\x1b[u", 1, 1, 0x07, {}},
    {"h and l are consumed", 7, 4, 0x07, "\x1b[?25l\x1b[4h", 7, 4, 0x07, {{4, 7, "."}}},
    {"ESC [ 6 n without a port shows nothing", 7, 4, 0x07, "\x1b[6n", 7, 4, 0x07, {{4, 7, "."}}},
    {"a line feed scrolls in a black background", 5, 24, 0x1E, "\n", 5, 24, 0x1E, {{24, 1, "    "}, {23, 1, "...."}}},
    {"form feed clears the window", 5, 3, 0x07, "\f", 1, 1, 0x07, {{3, 1, "    "}}, 1},
    {"an abandoned sequence prints a form feed glyph", 5, 3, 0x07, "\x1b\f", 6, 3, 0x07, {{3, 5, "\f"}}},
    {"CR and BS move the cursor", 5, 3, 0x07, "ab\r\bc", 2, 3, 0x07, {{3, 1, "c...ab"}}},
};

// GoogleTest finds this overload through the type of its argument and prints the name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class AnsiCases : public testing::TestWithParam<Case> {};

TEST_P(AnsiCases, Effect) {
  const Case& c = GetParam();
  sim::Machine m;
  Prepare(c.X, c.Y, c.Attribute);
  Push(c.Bytes);
  EXPECT_EQ(pc::WhereX(), c.ExpectX);
  EXPECT_EQ(pc::WhereY(), c.ExpectY);
  EXPECT_EQ(pc::CurrentAttribute, c.ExpectAttribute);
  for (const Cells& cells : c.Screen)
    EXPECT_EQ(sim::ScreenText(cells.Row, cells.Column, int(cells.Text.size())), cells.Text)
        << "row " << cells.Row << " column " << cells.Column;
  // Rows that leave Clears out also fail here if the hook is called unexpectedly.
  EXPECT_EQ(clears, c.Clears);
  // Every row has to end with its sequence finished or abandoned; one that stops halfway fails
  // here.
  EXPECT_FALSE(AnsiInSequence());
}

// GoogleTest accepts only letters, digits and underscores here, so "ESC [ 2 B" becomes
// "ESC___2_B". Names must still differ after this replacement, so two rows that differ only in
// punctuation would clash.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string s;
  // The cast matters because isalnum is undefined for negative char values.
  for (const char* p = info.param.Name; *p; ++p) s += std::isalnum(uint8_t(*p)) ? *p : '_';
  return s;
}

// The names come out as Interpreter/AnsiCases.Effect/plain_text, which is the form a test filter
// needs.
INSTANTIATE_TEST_SUITE_P(Interpreter, AnsiCases, testing::ValuesIn(Cases), CaseName);

TEST(Interpreter, ClearsTakeTheCurrentColour) {
  sim::Machine m;
  Prepare(5, 3, 0x1E);
  Push("\x1b[0K");
  // Column 4 lies left of the cursor, so it keeps the 07h of the fill.
  EXPECT_EQ(sim::ScreenAttribute(4, 3), 0x07);
  EXPECT_EQ(sim::ScreenAttribute(5, 3), 0x1E);
  EXPECT_EQ(sim::ScreenAttribute(80, 3), 0x1E);
  // The erase before this left the cursor at column 5, so this one covers columns 1 to 5.
  Push("\x1b[1K");
  EXPECT_EQ(sim::ScreenAttribute(1, 3), 0x1E);
  // Under reverse video the cleared cells take the colour without reverse.
  Push("\x1b[7m\x1b[2K");
  EXPECT_EQ(pc::CurrentAttribute, 0x61);
  // Undoing the reverse of 61h gives 16h and not the original 1Eh, because the bright bit was lost
  // when the colours were swapped.
  EXPECT_EQ(sim::ScreenAttribute(1, 3), 0x16);
  // A line feed at the bottom scrolls in a line with a black background.
  Push("\x1b[0m\x1b[44m\x1b[24;1H\n");
  // The 0 ends reverse and returns to 07h, then 44 makes it 17h. The scroll uses black for the new
  // line only and leaves the current colour alone.
  EXPECT_EQ(pc::CurrentAttribute, 0x17);
  EXPECT_EQ(sim::ScreenAttribute(1, 24), 0x07);
}

TEST(Interpreter, BellGoesToItsHook) {
  sim::Machine m;
  Prepare(1, 1, 0x07);
  Push("\a\x1b[5\a");  // the second is inside a sequence: printed as unrecognised, bell rung
  EXPECT_EQ(bells, 2);
  // The text starts in column 1 and the third cell is still the fill, so neither bell printed a
  // glyph or moved the cursor.
  EXPECT_EQ(sim::ScreenText(1, 1, 3), "[5.");
}

// Bytes go in singly because the state has to be checked between them: it is set from the ESC on,
// holds through digits and separators, and drops with the final letter.
TEST(Interpreter, InSequenceUntilTheFinalCharacter) {
  sim::Machine m;
  Prepare(1, 1, 0x07);
  AnsiPutChar('\x1b');
  EXPECT_TRUE(AnsiInSequence());
  AnsiPutChar('[');
  AnsiPutChar('1');
  AnsiPutChar(';');
  EXPECT_TRUE(AnsiInSequence());
  AnsiPutChar('m');
  EXPECT_FALSE(AnsiInSequence());
}

std::vector<uint8_t> sent;
// No port object stands behind this value. The hook only compares it, and nothing may dereference
// it.
const PortHandle FakePort = reinterpret_cast<PortHandle>(0x1234);
// Count of reply bytes at which the hook reports a failure; -1 never matches, since the count is
// at least 1 when compared.
int failAfter;

TEST(Interpreter, CursorReportGoesToTheReportPort) {
  sim::Machine m;
  Prepare(12, 3, 0x07);
  sent.clear();
  failAfter = -1;
  ReplyByteHook = [](PortHandle port, uint8_t b) {
    EXPECT_EQ(port, FakePort);
    sent.push_back(b);
    // The byte is stored before this check, so the one that fails is counted too.
    if (int(sent.size()) == failAfter) PortError = 12921;
  };
  Push("\x1b[6n");
  EXPECT_TRUE(sent.empty());  // no port yet
  SetReportPort(FakePort);
  Push("\x1b[6n");
  // The report gives the row before the column, so the cursor at (12, 3) reads 3;12. The exact
  // match also shows that the request made without a port was dropped, not kept for later.
  EXPECT_EQ(std::string(sent.begin(), sent.end()), "\x1b[3;12R");
  EXPECT_EQ(sim::ScreenText(3, 12, 1), ".");
  EXPECT_EQ(PortError, 0);

  // The hook counts by the size of this vector; with the seven bytes of the first report still in
  // it, the count would never be 2.
  sent.clear();
  failAfter = 2;  // the port fails on the second byte: the rest is not sent
  Push("\x1b[6n");
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
