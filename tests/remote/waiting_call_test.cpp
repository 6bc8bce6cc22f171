// A call waiting on the simulated machine sleeps from one deadline of its own to the next, as the
// Linux host does: it wakes about once a second at the menu (the status clock) and at most twice
// a second in a grid (the grid's seconds and the status clock), and what it shows keeps time.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/grid_panel.h"
#include "tests/support/remote_call.h"

namespace {

using grid_panel::GridSecondsShown;
using remote::RemoteCall;

TEST_F(RemoteCall, AWaitingCallWakesOnlyForTheClocksItShows) {
  Prepare();
  Begin();
  ASSERT_TRUE(CallerSees("Your Choice, Mary?"));
  long before = m.IdleCalls();
  Advance(60);
  long atMenu = m.IdleCalls() - before;
  EXPECT_GE(atMenu, 59) << "the status clock changes once a second";
  EXPECT_LE(atMenu, 2 * 60);

  Send("1\r");
  ASSERT_TRUE(CallerSees("Your Command :"));
  screen.Update();
  int shown = GridSecondsShown(screen.Dump());
  ASSERT_GT(shown, 10) << screen.Dump();
  for (int second = 1; second <= 10; ++second) {
    Advance(1);
    EXPECT_EQ(GridSecondsShown(screen.Dump()), shown - second) << "after " << second << " s";
  }
  before = m.IdleCalls();
  Advance(60);
  long inGrid = m.IdleCalls() - before;
  EXPECT_LE(inGrid, 2 * 60);
  EXPECT_EQ(GridSecondsShown(screen.Dump()), shown - 70);
  EXPECT_EQ(Compare(), "");
}

}  // namespace
