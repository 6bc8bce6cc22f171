// The built program at a real terminal: build/slx in an 80 x 25 tmux window on a prepared
// parent-door directory, a grid solved by typing its moves, then 0 to quit: exit code 0 and
// the terminal's settings as they were. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/grid_fixtures.h"
#include "tests/support/slx_terminal.h"

using game::GridRecord;

namespace {

using slx_terminal::Call;
using slx_terminal::HaveTmux;
using slx_terminal::ReadFile;
using slx_terminal::Shell;
using slx_terminal::WriteFile;
namespace fs = std::filesystem;

struct Move {
  char Letter;
  int Cells;  // signed: right or down is positive
};

// Plays grid 1 of the call's files with the moves, each the block's letter and its slide in
// arrow or number keys, and checks the finish, the panel's move count and the way out.
void PlayAndQuit(Call& call, const std::vector<Move>& moves) {
  const std::string grids = ReadFile(call.Path("puz/GRID.DAT"));
  ASSERT_GE(grids.size(), 2u * sizeof(GridRecord));
  GridRecord grid;
  std::memcpy(&grid, grids.data() + sizeof(GridRecord), sizeof grid);

  call.Start();
  ASSERT_TRUE(call.Shows("Your Choice, Mary?")) << call.Screen();
  call.Keys("1 Enter");
  ASSERT_TRUE(call.Shows("Your Command :")) << call.Screen();
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const bool vertical = grid.Blocks[m.Letter - 'A'].Vertical != 0;
    // Arrow keys and number keys alike, alternating by move.
    const char* key = vertical ? (m.Cells > 0 ? (i % 2 ? "Down" : "2") : (i % 2 ? "Up" : "8"))
                               : (m.Cells > 0 ? (i % 2 ? "Right" : "6") : (i % 2 ? "Left" : "4"));
    std::string keys = std::string(1, m.Letter);
    for (int n = 0; n < std::abs(m.Cells); ++n) keys += std::string(" ") + key;
    // The red block's last move takes it out: move mode ends by itself.
    if (i + 1 < moves.size()) keys += " Enter";
    call.Keys(keys);
    const std::string count = "Moves : " + std::to_string(i + 1);
    ASSERT_TRUE(call.Shows(count)) << "move " << i + 1 << "\n" << call.Screen();
  }
  ASSERT_TRUE(call.Shows("You finished this grid.")) << call.Screen();
  EXPECT_TRUE(call.Shows("Moves : " + std::to_string(moves.size()) + "\n"));
  call.Keys("x");
  ASSERT_TRUE(call.Shows("You can play any grid between")) << call.Screen();
  call.Keys("0 Enter");
  ASSERT_TRUE(call.Ended()) << call.Screen();
  EXPECT_EQ(call.Status(), 0);
  EXPECT_FALSE(call.SettingsBefore().empty());
  EXPECT_EQ(call.SettingsAfter(), call.SettingsBefore());
}

TEST(SlxAtATerminal, AGridSolvedThenQuit) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Call call;
  WriteFile(call.Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid()}));
  WriteFile(call.Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 2));
  PlayAndQuit(call, {{'A', -1}, {'M', 3}, {'L', 6}});
}

// With the grid tool: generated grids, and grid 1 played by the tool's optimal solution.
TEST(SlxAtATerminal, AGeneratedGridSolvedByTheGridToolsSolution) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const fs::path tool = fs::path(SLX_BUILD_DIR) / "gridtool";
  if (!fs::exists(tool)) GTEST_SKIP() << "build/gridtool is not built";
  Call call;
  const std::string grids = call.Path("puz/GRID.DAT").string();
  ASSERT_EQ(std::system((tool.string() + " generate --count 8 --seed 7 " + grids + " >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool.string() + " player " + call.Path("puz/PLAYER.DAT").string() +
                         " --name Mary --speed 1 --reached 9 >/dev/null")
                            .c_str()),
            0);
  std::vector<Move> moves;
  std::istringstream solution(Shell(tool.string() + " solve " + grids + " 1"));
  std::string letter;
  int cells;
  while (solution >> letter >> cells) moves.push_back({letter[0], cells});
  ASSERT_FALSE(moves.empty());
  PlayAndQuit(call, moves);
}

// The README's first command as a newcomer types it: make demo lays out the demo's directory in
// the build directory and starts a local call on its grids in this terminal.
TEST(SlxAtATerminal, MakeDemoStartsALocalCallOnTheDemoGrids) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  tmux_test::Window window("slx-demo");
  window.Start(std::string("cd ") + SLX_SOURCE_DIR + " && make -s demo BUILD=" + SLX_BUILD_DIR);
  // make demo first generates the 40 grids with their solver, which takes a while in the
  // sanitized build on a busy two-core machine.
  const auto menu = [&] { return window.Screen().find("Your Choice, Demo?") != std::string::npos; };
  ASSERT_TRUE(window.WaitFor(menu, 50)) << window.Screen();
  EXPECT_TRUE(window.Shows("1 and 40")) << window.Screen();
  window.Keys("40 Enter");
  ASSERT_TRUE(window.Shows("Your Command :")) << window.Screen();
  window.Keys("x");
  ASSERT_TRUE(window.Shows("Your Choice, Demo?")) << window.Screen();
  window.Keys("0 Enter");
  ASSERT_TRUE(window.Ended()) << window.Screen();
  EXPECT_EQ(window.Status(), 0);
  EXPECT_EQ(window.SettingsAfter(), window.SettingsBefore());
}

}  // namespace
