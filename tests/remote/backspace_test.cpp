// Backspace as today's terminals send it (7Fh) and as the PC does (08h), through the Backspace
// layer the Linux host puts in front of every caller's line: it erases at the grid menu and in
// the chat, and is no command at a grid's prompt; on a code page 437 line and through the UTF-8
// layer.
#include <gtest/gtest.h>

#include <string>

#include "lines/backspace_line.h"
#include "lines/code_page_line.h"
#include "tests/support/remote_call.h"

namespace {

using remote::RemoteCall;

// COM1 wired as the host wires it: the Backspace layer, the code page layer when UTF-8 is on.
struct BackspaceCall : RemoteCall {
  lines::CodePageLine page;
  lines::BackspaceLine erase;
  explicit BackspaceCall(bool utf8)
      : RemoteCall(utf8 ? sim::Charset::Utf8 : sim::Charset::Cp437),
        page(caller, true),
        erase(utf8 ? static_cast<pc::SerialLine&>(page) : caller) {
    m.Wire(1, &erase);
  }
  void TestBody() override {}
  // The chat screen on both sides, but for its help line (row 23), the caller's alone.
  std::string ChatCompare() {
    screen.Update();
    return sim::CompareScreens(screen, 1, 22) + sim::CompareScreens(screen, 24, 24, false);
  }
};

TEST(Backspace, ErasesAtTheMenuAndInTheChatAndIsNoCommandInAGrid) {
  struct Case {
    const char* What;
    bool Utf8;
    const char* Key;
  };
  const Case cases[] = {
      {"7Fh on a code page 437 line", false, "\x7f"},
      {"08h on a code page 437 line", false, "\b"},
      {"7Fh from a UTF-8 terminal", true, "\x7f"},
      {"08h from a UTF-8 terminal", true, "\b"},
  };
  for (const Case& c : cases) {
    BackspaceCall t(c.Utf8);
    t.Prepare();
    t.Begin();
    ASSERT_TRUE(t.CallerSees("Your Choice, Mary?")) << c.What;
    t.Send("4");
    ASSERT_TRUE(t.CallerSees("Mary? 4")) << c.What;
    t.Send(c.Key);
    EXPECT_FALSE(t.CallerSees("Mary? 4")) << c.What << "\n" << t.screen.Dump();
    EXPECT_FALSE(t.CallerSees("⌂")) << c.What;
    EXPECT_EQ(t.Compare(), "") << c.What << ": the menu";
    // "1" alone is left: grid 1, where "41" is no grid of the two.
    t.Send("1\r");
    ASSERT_TRUE(t.CallerSees("Your Command :")) << c.What << "\n" << t.screen.Dump();

    const std::string board = t.screen.Dump();
    t.Send(c.Key);
    EXPECT_EQ(t.screen.Dump(), board) << c.What;
    t.Send("a");
    ASSERT_TRUE(t.CallerSees("Moving Block A")) << c.What;
    const std::string moving = t.screen.Dump();
    t.Send(c.Key);
    EXPECT_EQ(t.screen.Dump(), moving) << c.What;
    EXPECT_EQ(t.Compare(), "") << c.What << ": the board";
    t.Send("\r");

    t.m.Press(sim::F9);
    t.m.RunUntilIdle();
    ASSERT_TRUE(RemoteCall::SysopSees("(Ctl+W = Clear Window)")) << c.What;
    t.Send("hix");
    t.Send(c.Key);
    EXPECT_FALSE(RemoteCall::SysopSees("hix")) << c.What;
    EXPECT_EQ(t.ChatCompare(), "") << c.What << ": the chat";
    t.Send("!");  // where the x was
    EXPECT_TRUE(RemoteCall::SysopSees("hi!")) << c.What << "\n" << sim::ScreenDump();
    EXPECT_TRUE(t.CallerSees("hi!")) << c.What;
    EXPECT_EQ(t.ChatCompare(), "") << c.What << ": the chat";
    t.m.Type("\x1b");
    t.m.RunUntilIdle();

    t.Send("x");
    ASSERT_TRUE(t.CallerSees("You can play any grid between")) << c.What;
    t.Send("0\r");
    EXPECT_TRUE(t.m.Ended()) << c.What;
    EXPECT_EQ(t.m.ExitCode(), 0) << c.What;
  }
}

}  // namespace
