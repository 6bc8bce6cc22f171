// The sysop's status line during a local call: its layout and colours, the pages of F1-F6 and
// their return to the default page, the clock and its formats, when it is repainted, the time
// keys F7 and F8, and function keys before the door is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/call/port_open.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/io/status_line.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "pc/runtime/runtime.h"
#include "tests/support/in_door.h"
#include "tests/support/sysop_call.h"

using door::Door;
using door::DoorStartup;
using door::EmitChar;
using door::GetKey;
using door::GraphicsModeName;
using door::MoveCursor;
using door::OpenPort;
using door::PortLayerStartup;
using door::PutCell;
using door::SecondsLeft;
using door::SetProgramName;
using door::SetProgramVersion;
using door::SplitName;
using door::StatusLine;
using door::UpdateStatusLine;
using door::UtilityStartup;
using door::WriteText;

namespace {

using sysop::SysopCall;

struct StatusLineTest : SysopCall {
  void Open(int minutes) {
    LocalCall(minutes);
    Begin();
    ASSERT_FALSE(m.Ended());
  }
  void Key(uint8_t scan) {
    m.Press(scan);
    m.RunUntilIdle();
  }
  // The page text as painted: from its first column, without trailing blanks.
  static std::string PageAt(int column) { return StatusText(column, 74 - column); }
};

TEST_F(StatusLineTest, NamePageAndClockInTheirPlacesAndColours) {
  Open(120);
  EXPECT_EQ(StatusText(1, 10), "Mary Smith");
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(Colour(c, 25), 0x5F) << c;
  EXPECT_EQ(At(11, 25, 26), std::string(26, ' '));
  EXPECT_EQ(At(37, 25, 6), "SLX .5");  // centred on column 40
  for (int c = 37; c <= 42; ++c) EXPECT_EQ(Colour(c, 25), 0x5B) << c;
  EXPECT_EQ(Colour(20, 25), 0x5B);  // the rest of the row cleared in the status colours
  EXPECT_EQ(Colour(60, 25), 0x5B);
  EXPECT_EQ(At(74, 25, 7), " 120:00");
  for (int c = 74; c <= 80; ++c) EXPECT_EQ(Colour(c, 25), 0x5E) << c;
  // The door's text stays above it.
  EXPECT_EQ(pc::WindowBottom(), 24);
}

TEST_F(StatusLineTest, TheClockShowsMinutesAndSecondsLeft) {
  Open(1);
  EXPECT_EQ(At(74, 25, 7), "   1:00");
  m.Advance(15);
  EXPECT_EQ(At(74, 25, 7), "   0:45");
  m.Advance(40);
  EXPECT_EQ(At(74, 25, 7), "   0:05");
}

TEST_F(StatusLineTest, EachFunctionKeyShowsItsPageForTenSeconds) {
  struct {
    uint8_t Key;
    std::string Text;
  } pages[] = {
      {sim::F1, "F1 Help, F2 Node, F3 Gantry, F7 +1, F8 -1, F9 Chat, F10 Bye"},
      {sim::F2, "Node 1 Local  ANS Uart"},
      {sim::F3, "Gantry door library 7.0 by Corvane"},
      {sim::F4, "Joe Sysop sysop of Test BBS"},
      {sim::F5, ""},  // the free heap, known only once the call runs
      {sim::F6, "SLX .5"},
  };
  Open(120);
  for (auto& page : pages) {
    SCOPED_TRACE(int(page.Key) - 58);
    Key(page.Key);
    std::string text = page.Text.empty() ? std::to_string(pc::MemAvail()) : page.Text;
    int column = 40 - int(text.size()) / 2;
    EXPECT_EQ(PageAt(column), text);
    EXPECT_EQ(Colour(column, 25), 0x5B);
    // The name stays at the left where the page does not cover it.
    EXPECT_EQ(At(1, 25, std::min(10, column - 1)), std::string("Mary Smith").substr(0, std::min(10, column - 1)));
    m.Advance(9.5);
    EXPECT_EQ(PageAt(column), text);
    m.Advance(1);
    EXPECT_EQ(PageAt(37), "SLX .5");
  }
}

TEST_F(StatusLineTest, TheKeyListCoversTheEndOfALongName) {
  Open(120);
  Key(sim::F1);
  // "Mary Smith" is 10 characters; the key list starts at column 11.
  EXPECT_EQ(At(1, 25, 12), "Mary SmithF1");
}

TEST_F(StatusLineTest, TextsTooLongForTheRowNeverScrollTheScreen) {
  // An 80-character name, and a page 4 of 140 characters that would start left of column 1.
  const std::string first(40, 'm'), last(39, 's'), bbs(50, 'b');
  Grids({fixture::ThreeMoveGrid(), fixture::ThreeMoveGrid()});
  Players(fixture::PlayerRecord("Mary", 1, 3));
  d.Write("PUZ/SLX/INFO.1", std::string(40, 'j') + " " + std::string(39, 't') + "\r\n" + first + " " + last + "\r\n0\r\n0\r\n0\r\n60\r\n1\r\n" +
                                bbs + "\r\n\r\n\r\n0\r\n\r\n");
  Begin();
  ASSERT_FALSE(m.Ended());
  EXPECT_EQ(Row(1), std::string(38, ' ') + "SLX");  // the menu where it was
  std::string name = "M" + first.substr(1) + " S" + last.substr(1);
  EXPECT_EQ(At(1, 25, 36), name.substr(0, 36));
  EXPECT_EQ(At(43, 25, 31), name.substr(42, 31));
  Key(sim::F4);
  EXPECT_EQ(Row(1), std::string(38, ' ') + "SLX");
  std::string page = "J" + std::string(39, 'j') + " T" + std::string(38, 't') + " sysop of " + bbs;  // from column 1
  EXPECT_EQ(At(1, 25, 73), page.substr(0, 73));
}

TEST_F(StatusLineTest, RepaintedOnlyWhenThePageChanges) {
  Open(120);
  PutCell(20, 25, 'X', 15, 5);
  PutCell(74, 25, 'Y', 15, 5);
  m.Advance(5);
  EXPECT_EQ(At(20, 25, 1), "X");        // the same page: not painted again
  EXPECT_EQ(At(74, 25, 7), " 119:55");  // the clock keeps its own cells up to date
  Key(sim::F2);
  EXPECT_EQ(At(20, 25, 1), " ");
}

TEST_F(StatusLineTest, TheClockIsRepaintedOnEveryEleventhUpdate) {
  Open(120);
  for (int c = 74; c <= 80; ++c) PutCell(uint8_t(c), 25, ' ', 14, 5);
  StatusLine.ClockCountdown = 10;
  for (int i = 1; i <= 10; ++i) {
    UpdateStatusLine();
    EXPECT_EQ(At(74, 25, 7), "       ") << i;
  }
  UpdateStatusLine();
  EXPECT_EQ(At(74, 25, 7), " 120:00");
  EXPECT_EQ(StatusLine.TimeText, " 120:00");
}

// The clock skips a refresh that would change nothing; a cell that differs only in its
// character or only in its colour is still found and painted again.
TEST_F(StatusLineTest, AClockCellChangedInCharacterOrColourIsRepainted) {
  struct {
    const char* Name;
    uint8_t Column;
    char Character;
    uint8_t Foreground;
  } cases[] = {
      {"character", 80, '9', 14},
      {"colour", 74, ' ', 15},
  };
  Open(120);
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PutCell(c.Column, 25, c.Character, c.Foreground, 5);
    StatusLine.ClockCountdown = 10;
    for (int i = 1; i <= 10; ++i) UpdateStatusLine();
    EXPECT_EQ(At(c.Column, 25, 1), std::string(1, c.Character));
    EXPECT_EQ(Colour(c.Column, 25), 0x50 + c.Foreground);
    UpdateStatusLine();
    EXPECT_EQ(At(74, 25, 7), " 120:00");
    for (int col = 74; col <= 80; ++col) EXPECT_EQ(Colour(col, 25), 0x5E) << col;
  }
}

TEST_F(StatusLineTest, PlusAndMinusOneMinute) {
  Open(120);
  Key(sim::F7);
  EXPECT_EQ(SecondsLeft(), 121 * 60);
  EXPECT_EQ(At(74, 25, 7), " 121:00");
  Key(sim::F8);
  Key(sim::F8);
  EXPECT_EQ(SecondsLeft(), 119 * 60);
  EXPECT_EQ(At(74, 25, 7), " 119:00");
  EXPECT_EQ(Row(7).substr(30), "Your Choice, Mary? 0");  // the keys never reach the program
}

// Keys read before the door is open, then after it.
std::vector<int> keys;
void KeysAroundOpening() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  keys.push_back(GetKey());
  keys.push_back(GetKey());
  Door.PortNumber = 0;
  OpenPort();
  keys.push_back(GetKey());
  keys.push_back(GetKey());
  keys.push_back(GetKey());
  pc::Halt(0);
}

TEST_F(StatusLineTest, BeforeTheDoorIsOpenAFunctionKeyReachesTheProgram) {
  keys.clear();
  m.Start(KeysAroundOpening);
  m.Press(sim::F10);
  m.RunUntilIdle();
  EXPECT_EQ(keys, (std::vector<int>{0, 68}));
  m.Press(sim::F1);    // the sysop's now
  m.Press(sim::Left);  // not the sysop's: the program gets it
  m.Type("x");
  ASSERT_TRUE(m.RunToEnd(1));
  EXPECT_EQ(keys, (std::vector<int>{0, 68, 0, 75, 'x'}));
}

// Output written around a repaint of the status line: a code the output is in the middle of
// goes on with the next text, and a name or program name ending in an unfinished code leaks
// neither into the status line's other texts nor into the output.
struct AroundRepaint {
  const char* Name;
  std::string Caller, Program;
  std::string First;
  void (*Between)();  // with a repaint due
  std::string Second;
  std::string Shown;  // row 1
  int Column;         // a cell of the second text, in yellow on black
};
const AroundRepaint* around = nullptr;

void WriteAroundARepaint() {
  SplitName(around->Caller, ' ', 'U');
  SetProgramName(around->Program);
  SetProgramVersion(".5");
  Door.PortNumber = 0;
  Door.ShowBanner = false;
  OpenPort();
  MoveCursor(1, 1);
  WriteText(around->First);
  Door.StatusPage = 6;
  around->Between();
  WriteText(around->Second);
  GetKey();
}

TEST(StatusLine, OutputAroundARepaintIsParsedAsWithoutIt) {
  const AroundRepaint cases[] = {
      {"a code cut by a cursor move", "mary smith", "SLX", "\x10" "C0", [] { MoveCursor(3, 1); }, "Eabc", "  abc", 3},
      {"a code cut by a character", "mary smith", "SLX", "\x10" "C0", [] { EmitChar('-'); }, "Eabc", "-abc", 2},
      {"a name ending in a code", "mary smith\x10" "c", "SLX", "", [] { EmitChar('-'); }, "\x10" "C0Eabc", "-abc", 2},
      {"a program name ending in a code", "mary smith", "SLX\x10" "C", "", [] { EmitChar('-'); }, "\x10" "C0Eabc",
       "-abc", 2},
  };
  for (const AroundRepaint& c : cases) {
    SCOPED_TRACE(c.Name);
    in_door::Machine machine;
    around = &c;
    machine.Start(WriteAroundARepaint);
    ASSERT_FALSE(machine.m.Ended());
    EXPECT_EQ(SysopCall::Row(1), c.Shown);
    EXPECT_EQ(SysopCall::Colour(c.Column, 1), 0x0E);
    EXPECT_EQ(SysopCall::StatusText(1, 10), "Mary Smith");
    EXPECT_EQ(StatusLineTest::PageAt(37), "SLX .5");
  }
}

// RIP and MAX terminals are graphics modes 3 and 4 wherever the door sets them; nothing sets 2.
TEST(StatusLine, GraphicsModeNames) {
  sim::Machine m;
  const char* names[] = {"ASC", "ANS", "None", "RIP", "Max", "None", "None"};
  for (uint8_t mode = 0; mode < 7; ++mode) {
    Door.GraphicsMode = mode == 6 ? 255 : mode;
    EXPECT_EQ(GraphicsModeName(), names[mode]) << int(mode);
  }
}

}  // namespace
