// A set-up error found while the sysop's console is in use: the line waits until the terminal
// has been handed back and is then shown on it whole, below what was there before the call.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/grid_fixtures.h"
#include "tests/support/tmux_window.h"

namespace {

TEST(SetUpErrorAtTheConsole, IsShownAfterTheTerminalIsHandedBack) {
  if (!tmux_test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  tmux_test::Window w("slx-setup-console");
  slx_directory::PlaceProgram(w.Dir(), slx_directory::Line::Com1);
  slx_directory::WriteFile(w.Dir() / "puz/GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid()}));
  slx_directory::WriteFile(w.Dir() / "puz/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, 2));
  const std::string d = w.Dir().string();
  w.Start("echo before the call; cd " + d + "/puz/slx && SLX_COM1=tpc:127.0.0.1:9 ./slx");
  // The door's own message on the console, and nothing of ours on it meanwhile.
  ASSERT_TRUE(w.Shows("Async Structure was NOT initialized properly!")) << w.Screen();
  EXPECT_EQ(w.Screen().find("SLX_COM1"), std::string::npos) << w.Screen();
  ASSERT_TRUE(w.Ended()) << w.Screen();
  EXPECT_EQ(w.Status(), 0);
  const std::string screen = w.Screen();
  size_t before = screen.find("before the call\n"), line = screen.find("\nSLX_COM1: unknown endpoint \"tpc:127.0.0.1:9\"\n");
  EXPECT_NE(before, std::string::npos) << screen;
  EXPECT_NE(line, std::string::npos) << screen;
  EXPECT_LT(before, line) << screen;
}

}  // namespace
