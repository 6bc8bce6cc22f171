// Whole remote calls on the simulated machine: the caller plays with the keys of an ANSI
// terminal, and the caller's screen equals the sysop's at every checkpoint.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/remote_call.h"

namespace {

using remote::RemoteCall;

// ESC [, digits and semicolons, then "m".
bool HasColourSequence(const std::string& s) {
  for (size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < s.size() && (isdigit(uint8_t(s[j])) || s[j] == ';')) ++j;
    if (j < s.size() && s[j] == 'm') return true;
  }
  return false;
}

TEST_F(RemoteCall, AWholeCallLooksTheSameOnBothScreens) {
  Prepare();
  Begin();
  ASSERT_FALSE(m.Ended());
  EXPECT_TRUE(CallerSees("You can play any grid between"));
  EXPECT_EQ(Compare(), "") << "menu";

  Send("1\r");
  EXPECT_TRUE(CallerSees("Your Command :"));
  EXPECT_EQ(Compare(), "") << "board";

  Send("a\x1b[A\r");  // A up one, with the caller's arrow key
  EXPECT_TRUE(CallerSees("Moves : 1"));
  EXPECT_EQ(Compare(), "") << "after A";
  Send("m\x1b[b\x1b[B\x1b[b\r");  // M down three, lower and upper case
  EXPECT_TRUE(CallerSees("Moves : 2"));
  EXPECT_EQ(Compare(), "") << "after M";

  Send("?");
  EXPECT_TRUE(CallerSees("The Object:"));
  EXPECT_EQ(Compare(), "") << "help 1";
  Send("x");
  EXPECT_TRUE(CallerSees("To Play:"));
  EXPECT_EQ(Compare(), "") << "help 2";
  Send("x");
  Send("x");
  Send("x");
  EXPECT_TRUE(CallerSees("Your Command :"));
  EXPECT_EQ(Compare(), "") << "back from help";

  Send("l\x1b[C\x1b[c6666");  // L out through the opening: arrows and number keys
  EXPECT_TRUE(CallerSees("You finished this grid."));
  EXPECT_EQ(Compare(), "") << "finished";
  Send("x");
  EXPECT_EQ(Compare(), "") << "menu again";
  Send("0\r");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
}

// A caller without ANSI colour: no colour sequence reaches it, but the same text and the same
// cursor moves do.
TEST_F(RemoteCall, APlainTextCallerGetsTheTextAndCursorWithoutColours) {
  Prepare("0");
  Begin();
  EXPECT_EQ(Compare(false), "") << "menu";
  Send("2\r");
  EXPECT_EQ(Compare(false), "") << "board";
  Send("a8\rm222\r");
  Send("?");
  EXPECT_EQ(Compare(false), "") << "help";
  Send("xxxx");
  Send("l666666");
  EXPECT_TRUE(CallerSees("You finished this grid."));
  EXPECT_EQ(Compare(false), "") << "finished";
  EXPECT_TRUE(CallerSees("Moves : 3"));
  Send("x0\r");
  EXPECT_TRUE(m.Ended());
  EXPECT_FALSE(HasColourSequence(screen.Fed()));
  EXPECT_NE(screen.Fed().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(screen.Fed().find("H"), std::string::npos);
}

// The sysop's chat takes the caller's screen over and gives it back as it was.
struct Chat : RemoteCall {
  // The chat screen on both sides, but for its help line (row 23).
  std::string ChatCompare() {
    screen.Update();
    return sim::CompareScreens(screen, 1, 22) + sim::CompareScreens(screen, 24, 24, false);
  }
};

TEST_F(Chat, TheChatGivesTheCallerItsScreenBack) {
  Prepare();
  Begin();
  Send("1\r");
  Send("a");  // a move under way: the panel shows the block being moved
  ASSERT_EQ(Compare(), "");
  m.Press(sim::F9);
  m.RunUntilIdle();
  screen.Update();
  EXPECT_TRUE(SysopSees("(Ctl+W = Clear Window)"));
  // The help line's "- (ESC = Exit)" is the caller's alone.
  EXPECT_EQ(screen.Line(23), "  (Ctl+W = Clear Window) - (ESC = Exit)");
  EXPECT_EQ(sim::ScreenLine(23), "  (Ctl+W = Clear Window)");
  EXPECT_EQ(ChatCompare(), "") << "chat";
  Send("hello sysop");
  m.Type("hi Mary");
  m.RunUntilIdle();
  EXPECT_TRUE(CallerSees("hello sysop"));
  EXPECT_TRUE(CallerSees("hi Mary"));
  EXPECT_EQ(ChatCompare(), "") << "chatting";
  m.Type("\x1b");
  m.RunUntilIdle();
  EXPECT_TRUE(CallerSees("Your Command :"));
  EXPECT_FALSE(CallerSees("hello sysop"));
  EXPECT_EQ(Compare(), "") << "after the chat";
  Send("\x1b[A\r");  // the move goes on where it was
  EXPECT_TRUE(CallerSees("Moves : 1"));
  EXPECT_EQ(Compare(), "") << "a move after the chat";
}

}  // namespace
