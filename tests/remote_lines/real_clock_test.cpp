// The built program against the real clock: a call in a grid counts its seconds down on the
// caller's screen once a second while it sleeps between them. Its wake-ups are counted by the
// kernel: each wait in poll() that ends is a voluntary context switch of the process, and a
// waiting call switches for nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/far_end.h"
#include "tests/support/slx_process.h"
#include "tests/support/wait_until.h"

namespace {

using far_end::FarEnd;
using slx_process::Clock;
using slx_process::Program;

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

// The seconds the grid's panel shows ("Time  : 237"); -1 when it shows none.
int GridSecondsShown(const std::string& screen) {
  size_t at = screen.find("Time  : ");
  return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 8);
}

// Waits until the caller's screen shows the grid's seconds as given.
bool ShowsSeconds(FarEnd& far, int seconds, double timeout) {
  return support::WaitUntil(
      [&] {
        far.Pump();
        return GridSecondsShown(far.Screen()) == seconds;
      },
      timeout);
}

TEST(RealClock, AGridsSecondsCountDownWhileTheCallSleepsBetweenThem) {
  Program slx;
  const int caller = slx.StartOnASocket();
  ASSERT_GE(caller, 0);
  FarEnd far(caller);
  ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  far.Type("1\r");
  ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
  const int first = GridSecondsShown(far.Screen());
  ASSERT_GT(first, 10) << far.Screen();

  // From the first change on: four more take four seconds of the clock, as the caller sees them.
  ASSERT_TRUE(ShowsSeconds(far, first - 1, 5)) << far.Screen();
  const Clock::time_point from = Clock::now();
  const long switches = VoluntarySwitches(slx.Pid());
  ASSERT_GE(switches, 0);
  ASSERT_TRUE(ShowsSeconds(far, first - 5, 10)) << far.Screen();
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  const long woken = VoluntarySwitches(slx.Pid()) - switches;
  EXPECT_GT(seconds, 3.5);  // no second is counted before its time
  EXPECT_LT(seconds, 6.0);  // nor long after it (a loaded machine's slack)
  // The grid's seconds and the status clock change once a second each: two wake-ups a second,
  // and one more for the caller's screen being read now and then.
  EXPECT_LE(woken, long(2 * seconds) + 3) << "in " << seconds << " s";

  far.Type("x");
  ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
  far.Type("0\r");
  EXPECT_EQ(slx.Wait(10), 0);
  close(caller);
}

}  // namespace
