// The built program against the real clock: a call in a grid counts its seconds down on the
// caller's screen once a second while it sleeps between them. Its wake-ups are counted by the
// kernel: each wait in poll() that ends is a voluntary context switch of the process, and a
// waiting call switches for nothing else.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lines/utf8_code_page.h"
#include "tests/support/far_end.h"
#include "tests/support/grid_panel.h"
#include "tests/support/slx_process.h"
#include "tests/support/wait_until.h"

namespace {

using far_end::FarEnd;
using grid_panel::GridSecondsShown;
using slx_process::Clock;
using slx_process::Program;

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

#ifdef SYS_poll
// The time-out in milliseconds of the poll() the process is blocked in now (/proc's view of its
// system call), or -1 when it is in no poll().
long BlockedPollTimeout(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  if (!(call >> number >> fds >> count >> timeout) || number != SYS_poll) return -1;
  return long(int(std::stoull(timeout, nullptr, 16)));
}
#endif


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

// The start of a UTF-8 character with nothing after it reaches the door once its hold is over:
// the program's wait ends then, not at its next deadline of its own (the status clock's second,
// up to a second later). Seen in the time-out of the first poll() the program blocks in after
// taking the byte.
TEST(RealClock, AHeldCharactersStartEndsTheWaitWhenItIsDue) {
#ifndef SYS_poll
  GTEST_SKIP() << "no poll() system call here to look at";
#else
  Program slx;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  slx.Start("fd:3,utf8", sv[1]);
  close(sv[1]);
  FarEnd far(sv[0], false, sim::Charset::Utf8);
  ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  int seen = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const size_t before = far.Fed().size();
    far.Type("\xC3");  // the first of two bytes
    long timeout = -1;
    ASSERT_TRUE(support::WaitUntil(
        [&] {
          int unread = -1;
          ioctl(sv[0], SIOCOUTQ, &unread);
          if (unread == 0 && timeout <= 0) timeout = BlockedPollTimeout(slx.Pid());
          far.Pump();
          return far.Fed().size() > before;
        },
        5, std::chrono::milliseconds(1)))
        << far.Screen();
    EXPECT_NE(far.Fed().find("\xE2\x94\x9C", before), std::string::npos);  // C3h as it is: its glyph
    if (timeout > 0) {
      ++seen;
      EXPECT_LE(timeout, lines::HoldMicros / 1000 + 1) << "attempt " << attempt;
    }
    const size_t echoed = far.Fed().size();
    far.Type("\b");
    ASSERT_TRUE(support::WaitUntil([&] { far.Pump(); return far.Fed().size() > echoed; }, 5)) << far.Screen();
  }
  EXPECT_GT(seen, 0) << "the program was never seen waiting";
  far.Type("0\r");
  EXPECT_EQ(slx.Wait(10), 0);
  close(sv[0]);
#endif
}

}  // namespace
