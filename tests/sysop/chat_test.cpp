// The sysop's chat: the split screen, both keyboards typing into their own windows, the word
// wrap, the full window, backspace and the clearing keys, the sysop keys inside it, and both
// screens handed back exactly at ESC with the program's key wait going on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller_terminal.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "pc/runtime/runtime.h"
#include "tests/support/door_test_port.h"
#include "tests/support/sysop_call.h"

using door::ClearScreen;
using door::Door;
using door::DoorStartup;
using door::GetKey;
using door::MoveCursor;
using door::PortLayerStartup;
using door::SetDoorOpen;
using door::SetLocalMode;
using door::SetProgramName;
using door::SetProgramVersion;
using door::SetTimeLeftMinutes;
using door::SplitName;
using door::UtilityStartup;
using door::WriteText;

namespace {

using sysop::Monitor;
using sysop::SysopCall;

// --- A local call at the grid menu: the sysop's keyboard only. ---

struct LocalChat : SysopCall {
  Monitor before;
  void SetUp() override {
    LocalCall(60);
    Begin();
    before = Monitor::Now();
    Press(sim::F9);
  }
  void Press(uint8_t scan) {
    m.Press(scan);
    m.RunUntilIdle();
  }
  // A window's text row from column 2, without trailing blanks.
  static std::string Text(int row) { return Trim(At(2, row, 79)); }
};

TEST_F(LocalChat, TheSplitScreen) {
  struct {
    int Column;
    std::string Text;
    uint8_t Attribute;
  } sysopBar[] = {{1, "  ", 0x11}, {3, "\xde", 0x19}, {4, " Joe ", 0x0E}, {9, "\xdd", 0x19}, {10, " ", 0x11}};
  for (auto& p : sysopBar) {
    EXPECT_EQ(At(p.Column, 1, int(p.Text.size())), p.Text) << p.Column;
    for (int c = 0; c < int(p.Text.size()); ++c) EXPECT_EQ(Colour(p.Column + c, 1), p.Attribute) << p.Column + c;
  }
  EXPECT_EQ(Colour(80, 1), 0x11);  // the bar runs across the row
  EXPECT_EQ(At(3, 12, 7), "\xde Mary ");
  EXPECT_EQ(Colour(5, 12), 0x05);
  EXPECT_EQ(Colour(10, 12), 0x19);
  EXPECT_EQ(At(65, 12, 12), "Time   60:00");
  EXPECT_EQ(Colour(65, 12), 0x1B);
  EXPECT_EQ(Colour(80, 12), 0x1B);
  EXPECT_EQ(Row(23), "  (Ctl+W = Clear Window)");  // the ESC hint goes to the caller only
  EXPECT_EQ(Colour(3, 23), 0x1B);
  for (int r : {2, 3, 10, 11, 13, 14, 21, 22, 24}) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(pc::BorderColour(), 1);
  EXPECT_EQ(sim::ScreenCursorColumn(), 2);
  EXPECT_EQ(sim::ScreenCursorRow(), 3);
  EXPECT_EQ(StatusText(1, 10), "Mary Smith");  // the status line stays
}

TEST_F(LocalChat, TheSysopTypesInTheUpperWindowInWhite) {
  Keys("Hello there");
  EXPECT_EQ(Text(3), "Hello there");
  EXPECT_EQ(Colour(2, 3), 0x0F);
  EXPECT_EQ(sim::ScreenCursorColumn(), 13);
  Keys("\rnext");
  EXPECT_EQ(Text(4), "next");
}

TEST_F(LocalChat, TheSeventyEighthCharacterWraps) {
  struct {
    const char* Name;
    std::string Line;  // 77 characters
    std::string Stays, Moves;
  } cases[] = {
      {"at the last space", std::string(70, 'a') + " bbbbbb", std::string(70, 'a'), "bbbbbbc"},
      {"a line without a space", std::string(77, 'a'), std::string(77, 'a'), "c"},
      {"a space at the end", std::string(76, 'a') + " ", std::string(76, 'a'), "c"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Keys("\x17");  // a clean window
    Keys(c.Line);
    EXPECT_EQ(Text(3), Trim(c.Line));
    Keys("c");
    EXPECT_EQ(Text(3), c.Stays);
    EXPECT_EQ(Text(4), c.Moves);
    EXPECT_EQ(sim::ScreenCursorColumn(), 2 + int(c.Moves.size()));
    EXPECT_EQ(sim::ScreenCursorRow(), 4);
    Keys("d");  // typing goes on after the carried word
    EXPECT_EQ(Text(4), c.Moves + "d");
  }
}

TEST_F(LocalChat, TheNinthLineClearsTheWindow) {
  Keys("1\r2\r3\r4\r5\r6\r7\r8");
  EXPECT_EQ(Text(10), "8");
  Keys("\r");
  for (int r = 3; r <= 10; ++r) EXPECT_EQ(Text(r), "") << r;
  EXPECT_EQ(sim::ScreenCursorRow(), 3);
  Keys("9");
  EXPECT_EQ(Text(3), "9");
  // By a wrap on the eighth line.
  Keys("\r\r\r\r\r\r\r" + std::string(77, 'w') + "x");
  for (int r = 4; r <= 10; ++r) EXPECT_EQ(Text(r), "") << r;
  EXPECT_EQ(Text(3), "x");
}

TEST_F(LocalChat, BackspaceNeverJoinsLines) {
  Keys("abc\b");
  EXPECT_EQ(Text(3), "ab");
  Keys("\r\b\b");
  EXPECT_EQ(Text(3), "ab");
  EXPECT_EQ(sim::ScreenCursorColumn(), 2);
  EXPECT_EQ(sim::ScreenCursorRow(), 4);
  Keys("z");
  EXPECT_EQ(Text(4), "z");
}

TEST_F(LocalChat, CtrlWClearsTheWindowAndCtrlYTheLine) {
  Keys("abc\rdef");
  Keys("\x19");  // Ctrl+Y
  EXPECT_EQ(Text(3), "abc");
  EXPECT_EQ(Text(4), "");
  EXPECT_EQ(sim::ScreenCursorColumn(), 2);
  EXPECT_EQ(sim::ScreenCursorRow(), 4);
  Keys("x");
  EXPECT_EQ(Text(4), "x");
  Keys("\x17");  // Ctrl+W
  EXPECT_EQ(Text(3), "");
  EXPECT_EQ(Text(4), "");
  EXPECT_EQ(sim::ScreenCursorRow(), 3);
  Keys("y");
  EXPECT_EQ(Text(3), "y");
  // Other control keys, Tab and extended keys do nothing.
  Keys("\x01\t");
  Press(sim::Left);
  EXPECT_EQ(Text(3), "y");
  EXPECT_EQ(sim::ScreenCursorColumn(), 3);
}

TEST_F(LocalChat, TheTimeKeysReachTheCallersBarAndF9IsIgnored) {
  Press(sim::F9);  // a second chat does not start
  Press(sim::F7);
  Keys("a");       // the bar follows at its next refresh
  EXPECT_EQ(At(65, 12, 12), "Time   61:00");
  Press(sim::F8);
  Keys("b");
  EXPECT_EQ(At(65, 12, 12), "Time   60:00");
  EXPECT_EQ(Text(3), "ab");
  Keys("\x1b");  // one ESC: the screen before the first F9
  sysop::ExpectSameMonitor(before, Monitor::Now());
}

TEST_F(LocalChat, APageChosenInsideStaysUpAfterIt) {
  Press(sim::F2);
  EXPECT_EQ(StatusText(29, 45), "Node 1 Local  ANS Uart");
  Keys("\x1b");
  EXPECT_EQ(StatusText(29, 45), "Node 1 Local  ANS Uart");
  EXPECT_EQ(At(74, 25, 7), "  60:00");
  m.Advance(10.5);  // and goes back to the default page in its time
  EXPECT_EQ(StatusText(37, 37), "SLX .5");
}

TEST_F(LocalChat, EscapeGivesTheScreenBackAndTheProgramGoesOn) {
  Keys("some words");
  Keys("\x1b");
  sysop::ExpectSameMonitor(before, Monitor::Now());
  Keys("1\r");  // the grid menu was waiting: grid 1 is played
  EXPECT_EQ(PanelRow(3), "Grid  : 1");
}

TEST_F(LocalChat, TheCallerStaysSupervisedInsideTheChat) {
  ASSERT_TRUE(m.RunToEnd(3605));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_NE(d.Read("PUZ/SLX.LOG").find("(*** Time limit exceeded ***)"), std::string::npos);
}

// --- A remote call through the test driver: both keyboards, both screens. ---

std::vector<int> programKeys;
std::string callerLine = "mary smith";  // the caller's line of the info file

void RemoteCall() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  SetProgramName("SLX");
  SetProgramVersion(".5");
  Door.LogFileName = "SLX.LOG";
  SplitName("joe sysop", ' ', 'S');
  SplitName(callerLine, ' ', 'U');
  testport::Install();
  SetDoorOpen(true);
  SetLocalMode(false);
  SetTimeLeftMinutes(60);
  Door.ConnectSpeed = 28800;
  ClearScreen();
  WriteText("\x10" "C0EThe board\r\n\x10" "C1FA blue line\x10" "Z\r\n\x10" "C0A\xc9\xcd\xcd\xbb");
  MoveCursor(30, 12);
  WriteText("\x10" "C4Ethe cursor is here");
  MoveCursor(35, 12);
  for (;;) programKeys.push_back(GetKey());
}

struct RemoteCallTest : SysopCall {
  sysop::CallerTerminal caller;
  void SetUp() override {
    programKeys.clear();
    callerLine = "mary smith";
    Begin();
  }
  void Begin() {
    m.Start(RemoteCall);
    Sync();
  }
  void Sync() {
    m.RunUntilIdle();
    caller.Feed(testport::TakeSent());
  }
  void Sysop(const std::string& keys) {
    m.Type(keys);
    Sync();
  }
  // The caller's keys; a lone ESC is taken as such after 2 ticks.
  void Caller(const std::string& bytes) {
    testport::CallerTypes(bytes);
    m.Advance(0.2);
    caller.Feed(testport::TakeSent());
  }
  void Press(uint8_t scan) {
    m.Press(scan);
    Sync();
  }
};

TEST_F(RemoteCallTest, BothTypeIntoTheirOwnWindowsAndBothScreensComeBack) {
  ASSERT_EQ(caller.DifferenceFromSysop(), "");  // the caller sees what the sysop sees
  Monitor before = Monitor::Now();

  Press(sim::F9);
  EXPECT_EQ(Trim(At(1, 23, 80)), "  (Ctl+W = Clear Window)");
  EXPECT_EQ(caller.At(26, 23).Character, '-');  // the caller's hint: "- (ESC = Exit)"
  EXPECT_EQ(caller.DifferenceFromSysop(23), "");

  Sysop("Hi");
  Caller("yo");
  Sysop("!");
  Caller("u");
  EXPECT_EQ(At(2, 3, 3), "Hi!");
  EXPECT_EQ(At(2, 14, 3), "you");
  EXPECT_EQ(Colour(2, 3), 0x0F);
  EXPECT_EQ(Colour(2, 14), 0x0D);
  EXPECT_EQ(sim::ScreenCursorRow(), 14);
  EXPECT_EQ(sim::ScreenCursorColumn(), 5);
  Caller("\r");
  Sysop("\r?");  // each window kept its own cursor
  EXPECT_EQ(At(2, 4, 1), "?");
  EXPECT_EQ(caller.DifferenceFromSysop(23), "");

  Caller("\x1b");  // either side ends it
  sysop::ExpectSameMonitor(before, Monitor::Now(), false);  // the clock has gone on
  EXPECT_EQ(caller.DifferenceFromSysop(), "");
  EXPECT_EQ(caller.CursorColumn(), 35);
  EXPECT_EQ(caller.CursorRow(), 12);

  Caller("k");  // the program's key wait goes on
  EXPECT_EQ(programKeys, (std::vector<int>{'k'}));
}

// A caller whose name carries a control code: shown in the bar as it is, it switches nothing
// (here it would have sent the rest of the chat to the sysop's screen only).
struct NameWithACode : RemoteCallTest {
  void SetUp() override {
    programKeys.clear();
    callerLine = "ma\x10#ry smith";
    Begin();
  }
  void TearDown() override { callerLine = "mary smith"; }
};

TEST_F(NameWithACode, IsShownAsItIsAndSwitchesNothing) {
  Press(sim::F9);
  Caller("hi");
  EXPECT_EQ(At(3, 12, 9), "\xde Ma\x10#ry ");
  EXPECT_EQ(caller.At(7, 12).Character, 0x10);
  EXPECT_EQ(At(2, 14, 2), "hi");
  EXPECT_EQ(caller.At(2, 14).Character, 'h');
  EXPECT_EQ(caller.DifferenceFromSysop(23), "");
}

TEST_F(RemoteCallTest, TheNodePageShowsTheConnectSpeed) {
  m.Press(sim::F2);
  m.RunUntilIdle();
  EXPECT_EQ(StatusText(29, 45), "Node 1 28800  ANS Uart");
  EXPECT_EQ(testport::Sent, "");  // the status line is the sysop's alone
}

TEST_F(RemoteCallTest, TheFatalMessageStaysOffTheCallersLine) {
  Press(sim::F10);
  EXPECT_EQ(RowOf("**** Kicked off by Sysop ****!"), 13);
  EXPECT_EQ(testport::Sent.find("Kicked"), std::string::npos);
  EXPECT_EQ(caller.DifferenceFromSysop(13, false), "");  // the caller's screen is unchanged
  EXPECT_EQ(caller.CursorColumn(), 35);
  EXPECT_EQ(caller.CursorRow(), 12);
  ASSERT_TRUE(m.RunToEnd(2));
  EXPECT_EQ(m.ExitCode(), 0);
}

}  // namespace
