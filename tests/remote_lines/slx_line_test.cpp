// The built program with a caller on a real line: build/slx in a prepared parent-door directory,
// its COM1 a socketpair (fd:3), a pty, or a listening socket with telnet; the caller's screen
// read through libvterm while the caller picks a grid, moves blocks with arrow and number keys
// and quits. A caller who hangs up in the middle of a grid ends the call at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/far_end.h"
#include "tests/support/slx_process.h"
#include "tests/support/wait_until.h"

namespace {

using far_end::ConnectLoopback;
using far_end::FarEnd;
using slx_process::CallerPty;
using slx_process::Clock;
using slx_process::FreePort;
using slx_process::Program;
using slx_process::SameTermios;

// Menu, grid 1, A up by an arrow key, M down by number keys, L out with arrows, quit.
void PlayAWholeCall(FarEnd& far, Program& slx, const std::string& enter = "\r") {
  ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  far.Type("1" + enter);
  ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
  far.Type("a\x1b[A" + enter);
  ASSERT_TRUE(far.Sees("Moves : 1")) << far.Screen();
  far.Type("m222" + enter);
  ASSERT_TRUE(far.Sees("Moves : 2")) << far.Screen();
  far.Type("l\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");
  ASSERT_TRUE(far.Sees("You finished this grid.")) << far.Screen();
  EXPECT_TRUE(far.Sees("Moves : 3"));
  far.Type("x");
  ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
  far.Type("0" + enter);
  EXPECT_EQ(slx.Wait(10), 0);
  EXPECT_EQ(slx.Log(), "");
}

TEST(SlxOnALine, AWholeCallOverAnInheritedSocket) {
  Program slx;
  const int caller = slx.StartOnASocket();
  ASSERT_GE(caller, 0);
  FarEnd far(caller);
  PlayAWholeCall(far, slx);
  close(caller);
}

TEST(SlxOnALine, AWholeCallOverAPtyLeavesItsSettingsAsTheyWere) {
  CallerPty pty;
  ASSERT_TRUE(pty.Open());
  {
    Program slx;
    slx.Start(pty.Name);
    FarEnd far(pty.Master);
    PlayAWholeCall(far, slx);
  }
  termios after;
  ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
  EXPECT_TRUE(SameTermios(pty.Before, after));
}

// A telnet client sends Enter as CR LF or as CR NUL: both are one CR to the door.
TEST(SlxOnALine, AWholeCallOverTelnet) {
  for (const std::string& enter : {std::string("\r\n"), std::string("\r\0", 2)}) {
    Program slx;
    uint16_t port = FreePort();
    slx.Start("listen:127.0.0.1:" + std::to_string(port) + ",telnet");
    int s = ConnectLoopback(port, 10);
    ASSERT_GE(s, 0);
    {
      FarEnd far(s, true);
      PlayAWholeCall(far, slx, enter);
    }
    close(s);
  }
}

// The caller hangs up in the middle of a grid: the door notices at once (its log line is written
// before the message's pause) and ends with exit code 0 after that pause. The upper bounds
// leave the slack of a loaded two-core machine: "at once" is well before the shortest pause.
TEST(SlxOnALine, TheCallerHangingUpMidGridEndsTheCall) {
  Program slx;
  const int caller = slx.StartOnASocket();
  ASSERT_GE(caller, 0);
  FarEnd far(caller);
  ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  far.Type("1\r");
  ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
  far.Type("a");
  ASSERT_TRUE(far.Sees("Moving Block A")) << far.Screen();
  auto hangUp = Clock::now();
  close(caller);
  std::string log;
  support::WaitUntil([&] { return (log = slx.Log()).find("\r\n") != std::string::npos; }, 5);
  double noticed = std::chrono::duration<double>(Clock::now() - hangUp).count();
  EXPECT_LT(noticed, 2.0);
  EXPECT_TRUE(slx_process::LoggedALostCarrier(log))
      << log;
  int pause = log.find("Aborted Port!") != std::string::npos ? 3 : 5;
  EXPECT_EQ(slx.Wait(pause + 3), 0);
  double ended = std::chrono::duration<double>(Clock::now() - hangUp).count();
  EXPECT_GT(ended, pause - 0.5);  // the message's pause was kept
  EXPECT_LT(ended, pause + 2.5);
}

}  // namespace
