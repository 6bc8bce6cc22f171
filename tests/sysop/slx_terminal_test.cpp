// The sysop's side of a local call of the built program at a real terminal: build/slx in an
// 80 x 25 tmux window. Row 25 shows the caller, the program and the time left; F1 the key list;
// F9 opens the chat over the board and ESC brings the board back; F10 ends the call with its
// message and log line, and the terminal is handed back as it was. Skipped without tmux.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/grid_fixtures.h"
#include "tests/support/slx_terminal.h"

namespace {

using slx_terminal::ReadFile;
using slx_terminal::WriteFile;

TEST(SysopAtATerminal, StatusLineKeysChatAndKickOff) {
  if (!slx_terminal::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  slx_terminal::Call t;
  WriteFile(t.Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid()}));
  WriteFile(t.Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 2));
  t.Start();
  ASSERT_TRUE(t.Shows("Your Choice, Mary?")) << t.Screen();
  ASSERT_TRUE(t.RowShows(25, "  60:00") || t.RowShows(25, "  59:5")) << t.Screen();
  std::string status = t.Row(25);
  EXPECT_EQ(status.substr(0, 10), "Mary Smith");
  EXPECT_EQ(status.substr(36, 6), "SLX .5");

  t.Keys("F1");
  ASSERT_TRUE(t.RowShows(25, "F1 Help, F2 Node, F3 Gantry, F7 +1, F8 -1, F9 Chat, F10 Bye")) << t.Screen();

  t.Keys("1 Enter");
  ASSERT_TRUE(t.Shows("Your Command :")) << t.Screen();
  std::string board = t.Screen();
  t.Keys("F9");
  ASSERT_TRUE(t.RowShows(23, "(Ctl+W = Clear Window)")) << t.Screen();
  EXPECT_NE(t.Row(1).find("Joe"), std::string::npos);
  EXPECT_NE(t.Row(12).find("Mary"), std::string::npos);
  t.Keys("hello");
  ASSERT_TRUE(t.RowShows(3, "hello")) << t.Screen();
  t.Keys("Escape");
  ASSERT_TRUE(t.Shows("Your Command :")) << t.Screen();
  // The board as it was, every row but the status line (its clock goes on).
  ASSERT_TRUE(t.WaitFor([&] {
    std::string now = t.Screen();
    return now.substr(0, now.rfind('\n', now.size() - 2)) == board.substr(0, board.rfind('\n', board.size() - 2));
  })) << t.Screen();

  t.Keys("F10");
  ASSERT_TRUE(t.Shows("**** Kicked off by Sysop ****!")) << t.Screen();
  ASSERT_TRUE(t.Ended()) << t.Screen();
  EXPECT_EQ(t.Status(), 0);
  std::string log = ReadFile(t.Path("puz/SLX.LOG"));
  EXPECT_EQ(log.substr(0, 2), "> ");
  EXPECT_NE(log.find(" SLX Node 1 Newcomer **** Kicked off by Sysop ****!\r\n"), std::string::npos) << log;
  EXPECT_FALSE(t.SettingsBefore().empty());
  EXPECT_EQ(t.SettingsAfter(), t.SettingsBefore());
}

}  // namespace
