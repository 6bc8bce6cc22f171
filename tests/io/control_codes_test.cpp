// Control codes: what a text shows, what it does to the local screen (colours, cursor,
// clearing, routing), codes split across texts, and the pauses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "sim/screen.h"
#include "tests/support/door_test_port.h"

using door::ActColours;
using door::ActColumn;
using door::ControlCodeParser;
using door::FeedParser;
using door::PauseLine;
using door::ResetControlCodeParser;
using door::VisibleText;
using door::WriteText;

namespace {

struct VisibleCase {
  std::string Text, Visible;
};

TEST(ControlCodes, VisibleText) {
  const VisibleCase cases[] = {
      {"\x10" "C0EYou finished this grid.", "You finished this grid."},
      {"\x10P \x10" "C07ok", "<PAUSE>ok"},
      {"\x10P1ok", "ok"},
      {"\x10P2ok", "ok"},
      {"\x10K", "K"},                    // not a command letter
      {"\x10" "C0G", "C0G"},             // not a hex digit
      {"\x10" "c0g", "C0G"},             // collected in upper case
      {"\x10y2x", "Y2X"},
      {"\x10\x10", "\x10"},              // the lead byte twice shows it once
      {"\x10-C0Eab", "ab"},
      {"a\x10" "B9\x10" "F3\x10W\x10Z\x10X12\x10Y03\x10+07\x10!\x10#\x10\"b", "ab"},
      {"\x10Pxy", "PXy"},                // a pause argument must be a digit, "+", 0 or blank
      {"x\x10P", "x<PAUSE>"},            // a text ending in the pause code takes the standard pause
      {"\x10Q\x10-\x10" "F1z", "Q\x10-z"},  // a lead byte is no command letter
  };
  for (const VisibleCase& c : cases) {
    sim::Machine m;
    ResetControlCodeParser();
    EXPECT_EQ(VisibleText(c.Text).Str(), c.Visible) << c.Text;
  }
}

TEST(ControlCodes, TheFirstArgumentIsTheThirdCollectedCharacter) {
  sim::Machine m;
  ResetControlCodeParser();
  for (char c : std::string("\x10-C0E")) FeedParser(c);
  EXPECT_EQ(ControlCodeParser.ParseAction, ActColours);
  EXPECT_EQ(ControlCodeParser.Argument1, 12);  // "C"
  EXPECT_EQ(ControlCodeParser.Argument2, 14);
  for (char c : std::string("\x10QX05")) FeedParser(c);
  EXPECT_EQ(ControlCodeParser.ParseAction, ActColumn);
  EXPECT_EQ(ControlCodeParser.Argument1 * 10 + ControlCodeParser.Argument2, 5);  // "X" reads as 0
}

// Rendering on the local screen of a local call (no port): the colours reach the console's
// attribute directly.
struct RenderCase {
  const char* Name;
  int X, Y;
  std::string Text;
  int ExpectX, ExpectY;
  int ExpectAttribute;  // the console's attribute afterwards
};

TEST(ControlCodes, RenderOnTheLocalScreen) {
  const RenderCase cases[] = {
      {"lower-case codes", 1, 1, "\x10" "c0e", 1, 1, 0x0E},
      {"blinking by the background digit 8", 1, 1, "\x10" "C8E", 1, 1, 0x8E},
      {"a skipped minus takes the letter C as background", 1, 1, "\x10-C0E", 1, 1, 0xCE},
      {"background", 1, 1, "\x10" "B4", 1, 1, 0x47},
      {"bright background digits lose 8", 1, 1, "\x10" "BC", 1, 1, 0x47},
      {"foreground", 1, 1, "\x10" "F9", 1, 1, 0x09},
      {"column keeps the row", 10, 7, "\x10X05", 5, 7, 0x07},
      {"row keeps the column", 10, 7, "\x10Y22", 10, 22, 0x07},
      {"right 99 stops at 80", 10, 7, "\x10+99", 80, 7, 0x07},
      {"right 5", 10, 7, "\x10+05", 15, 7, 0x07},
      {"right to exactly 80", 70, 7, "\x10+10", 80, 7, 0x07},
      {"a broken code is shown without its lead byte", 1, 1, "\x10" "C0G", 4, 1, 0x07},
  };
  for (const RenderCase& c : cases) {
    sim::Machine m;
    pc::Window(1, 1, 80, 24);
    ResetControlCodeParser();
    pc::GotoXY(c.X, c.Y);
    WriteText(c.Text);
    EXPECT_EQ(pc::WhereX(), c.ExpectX) << c.Name;
    EXPECT_EQ(pc::WhereY(), c.ExpectY) << c.Name;
    EXPECT_EQ(pc::CurrentAttribute, c.ExpectAttribute) << c.Name;
  }
}

TEST(ControlCodes, ACodeSplitAcrossTwoTexts) {
  sim::Machine m;
  ResetControlCodeParser();
  WriteText("x\x10" "C0");
  WriteText("Eabc");
  EXPECT_EQ(sim::ScreenText(1, 1, 4), "xabc");
  EXPECT_EQ(sim::ScreenAttribute(1, 1), 0x07);
  EXPECT_EQ(sim::ScreenAttribute(2, 1), 0x0E);
  EXPECT_EQ(sim::ScreenAttribute(4, 1), 0x0E);
}

TEST(ControlCodes, ClearCodes) {
  sim::Machine m;
  pc::Window(1, 1, 80, 24);
  ResetControlCodeParser();
  WriteText("first line\r\nsecond line");
  WriteText("\x10X07\x10Z");
  EXPECT_EQ(sim::ScreenLine(2), "second");
  WriteText("\x10W");
  EXPECT_EQ(sim::ScreenLine(1), "");
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
}

TEST(ControlCodes, RoutingCodesReachThePort) {
  sim::Machine m;
  testport::OpenRemoteCall();
  ResetControlCodeParser();
  WriteText("a\x10#b\x10\"c\x10!d");
  EXPECT_EQ(testport::Sent, "acd");
  EXPECT_EQ(sim::ScreenLine(1), "abd");
}

// The first character of an open call repaints the status line, whose texts pass through the
// same parser: a broken code that this character begins is still shown whole.
TEST(ControlCodes, ABrokenCodeSurvivesAStatusLineRepaint) {
  sim::Machine m;
  testport::OpenRemoteCall();
  pc::Window(1, 1, 80, 24);
  ResetControlCodeParser();
  WriteText("\x10" "C0Gok");
  EXPECT_EQ(testport::Sent, "C0Gok");
  EXPECT_EQ(sim::ScreenLine(1), "C0Gok");
  EXPECT_NE(sim::ScreenLine(25), "");  // the status line was painted meanwhile
}

// Pauses wait for a key inside the program.
std::string pauseText;
void PausingProgram() {
  ResetControlCodeParser();
  pc::Window(1, 1, 80, 24);
  WriteText("\x10" "C1AHi ");
  WriteText(pauseText);
  WriteText("!");
  pc::Halt(0);
}

struct PauseCase {
  const char* Name;
  std::string Text;
  std::string Waiting;  // the first row while the pause waits
  int WaitingColumn;    // the cursor meanwhile
  int PromptColumn;     // where the white prompt begins; 0 without a prompt
  std::string After;    // the first row after the key; the "!" in the text's own colours
};

TEST(ControlCodes, PausesWaitForAKey) {
  const PauseCase cases[] = {
      // The prompt is erased, the colours are back, the text goes on where the prompt began.
      {"a trailing pause code shows the prompt", "there\x10P", "Hi there<PAUSE>", 16, 9, "Hi there!"},
      {"pause 2 waits at column 40", "\x10P2", "Hi", 40, 0, "Hi" + std::string(37, ' ') + "!"},
      {"pause 1 waits where it is", "\x10P1", "Hi", 4, 0, "Hi !"},
  };
  for (const PauseCase& c : cases) {
    sim::Machine m;
    pauseText = c.Text;
    m.Start(PausingProgram);
    ASSERT_FALSE(m.Ended()) << c.Name;
    EXPECT_EQ(sim::ScreenLine(1), c.Waiting) << c.Name;
    EXPECT_EQ(pc::WhereX(), c.WaitingColumn) << c.Name;
    if (c.PromptColumn) {
      EXPECT_EQ(sim::ScreenAttribute(c.PromptColumn, 1), 0x0F) << c.Name;
    }
    m.Type("x");
    m.RunUntilIdle();
    ASSERT_TRUE(m.Ended()) << c.Name;
    EXPECT_EQ(sim::ScreenLine(1), c.After) << c.Name;
    EXPECT_EQ(sim::ScreenAttribute(int(c.After.size()), 1), 0x1A) << c.Name;
  }
}

void PauseLineProgram() {
  pc::Window(1, 1, 80, 24);
  WriteText("\r\n\r\nabc");
  PauseLine();
  WriteText("z");
  pc::Halt(0);
}

TEST(ControlCodes, PauseLineIsCentredAndEndsInColumnOne) {
  sim::Machine m;
  m.Start(PauseLineProgram);
  ASSERT_FALSE(m.Ended());
  EXPECT_EQ(sim::ScreenText(3, 37, 7), "<PAUSE>");
  m.Type("q");
  m.RunUntilIdle();
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(sim::ScreenLine(3), "zbc");
}

}  // namespace
