// What the launcher's tests do alike on a call: the door's three grids laid out, a caller's
// call started, and the three-move grid solved by the caller.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/grid_fixtures.h"
#include "tests/launcher/fake_bbs.h"
#include "tests/support/far_end.h"

namespace door_calls {

// GRID.DAT of three grids, each solved in three moves.
inline void WriteGrids(const fake_bbs::Bbs& bbs) {
  slx_directory::WriteFile(bbs.Door() / "GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid(1),
                                                                       fixture::ThreeMoveGrid(2),
                                                                       fixture::ThreeMoveGrid(3)}));
}

// The three grids and three players: Mary has completed two, John three, Ann one.
inline void LayOutTheDoor(const fake_bbs::Bbs& bbs) {
  WriteGrids(bbs);
  slx_directory::WriteFile(bbs.Door() / "player.dat", fixture::PlayerRecord("John Doe", 2, 4) +
                                                          fixture::PlayerRecord("Mary Smith", 1, 3) +
                                                          fixture::PlayerRecord("Ann Lee", 1, 2));
}

// A caller on node n as the BBS takes the call and starts the door with the options given
// before its own: the caller's end.
inline std::unique_ptr<far_end::FarEnd> Call(fake_bbs::Bbs& bbs, int n, const std::string& name,
                                             std::vector<std::string> options = {}) {
  int caller = bbs.Answer(n);
  EXPECT_GE(caller, 0);
  bbs.WriteDoor32(n, name);
  options.insert(options.end(), {"--door", bbs.Door().string(), (bbs.NodeDir(n) / "door32.sys").string()});
  bbs.RunDoor(n, options);
  return std::make_unique<far_end::FarEnd>(caller, true);
}

// In a grid: the three moves, the finish, and back at the menu.
inline void SolveAndGoBack(far_end::FarEnd& far) {
  ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
  far.Type("a\x1b[A\r");
  ASSERT_TRUE(far.Sees("Moves : 1")) << far.Screen();
  far.Type("m222\r");
  ASSERT_TRUE(far.Sees("Moves : 2")) << far.Screen();
  far.Type("l\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");
  ASSERT_TRUE(far.Sees("You finished this grid.")) << far.Screen();
  far.Type("x");
  ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
}

}  // namespace door_calls
