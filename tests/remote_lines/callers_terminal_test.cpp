// The built program and the caller's terminal: the terminal asked its code page before the
// call (",detect") over an inherited socket and over telnet, the answer said on stderr but
// never into the caller's line; the real telnet client in a UTF-8 terminal (tmux) showing what
// the sysop's console shows (",utf8"); and under "listen:" the wait for the caller before the
// call starts: the caller's time starts when the caller comes, and a stop signal during the
// wait ends the program at once with the terminal as it was. The tmux tests skip themselves
// without tmux or telnet.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/far_end.h"
#include "tests/support/slx_process.h"
#include "tests/support/slx_terminal.h"
#include "tests/support/tmux_window.h"

namespace {

using far_end::ConnectLoopback;
using far_end::FarEnd;
using slx_process::FreePort;
using slx_process::Program;

// The grid menu, grid 1's board, back, and the end.
void VisitTheBoard(FarEnd& far, Program& slx) {
  ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  far.Type("1\r");
  ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
  EXPECT_TRUE(far.Sees("╔")) << far.Screen();
  EXPECT_TRUE(far.Sees("▒")) << far.Screen();
  far.Type("x");
  ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
  far.Type("0\r");
  EXPECT_EQ(slx.Wait(10), 0);
}

TEST(CallersTerminal, TheAnswerDecidesTheCodePageAndIsSaidOnStderr) {
  struct Case {
    const char* What;
    bool Telnet;
    sim::Charset Terminal;
    const char* Said;
  };
  const Case cases[] = {
      {"a UTF-8 terminal on an inherited socket", false, sim::Charset::Utf8,
       "SLX_COM1: the caller's terminal takes UTF-8\n"},
      {"a code page 437 terminal over telnet", true, sim::Charset::Cp437,
       "SLX_COM1: the caller's terminal takes code page 437\n"},
  };
  for (const Case& c : cases) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    Program slx;
    int caller = -1;
    if (c.Telnet) {
      uint16_t port = FreePort();
      slx.Start("listen:127.0.0.1:" + std::to_string(port) + ",telnet,detect", {-1, -1, -1, err[1]});
      caller = ConnectLoopback(port, 10);
    } else {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      slx.Start("fd:3,detect", {-1, -1, sv[1], err[1]});
      close(sv[1]);
      caller = sv[0];
    }
    close(err[1]);
    ASSERT_GE(caller, 0) << c.What;
    {
      FarEnd far(caller, c.Telnet, c.Terminal);
      VisitTheBoard(far, slx);
    }
    std::string said = lines_test::ReadAvailableText(err[0]);
    EXPECT_NE(said.find(c.Said), std::string::npos) << c.What << ": " << said;
    close(err[0]);
    close(caller);
  }
}

TEST(CallersTerminal, NothingIsSaidIntoTheCallersLine) {
  Program slx;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  slx.Start("fd:3,detect", {-1, -1, sv[1], sv[1]});  // stderr is the caller's socket
  close(sv[1]);
  FarEnd far(sv[0], false, sim::Charset::Utf8);
  VisitTheBoard(far, slx);
  EXPECT_EQ(far.Fed().find("SLX_COM1"), std::string::npos);
  close(sv[0]);
}

// --- At real terminals -----------------------------------------------------------------------

bool HaveTelnet() { return std::system("command -v telnet >/dev/null 2>&1") == 0; }

// The program in a tmux window of its own as the sysop's console (UTF-8), its COM1 as given.
class Sysop : public slx_terminal::RemoteCall {
 public:
  void StartWith(const std::string& com1) { Start("LC_ALL=C.UTF-8 SLX_COM1=" + com1); }
  // The time left on the status clock, in seconds (-1 when it shows none).
  int ClockSeconds() {
    std::string row = Row(25);
    size_t colon = row.rfind(':');
    if (colon == std::string::npos || colon < 2 || colon + 3 > row.size()) return -1;
    return std::atoi(row.substr(colon - 2, 2).c_str()) * 60 + std::atoi(row.substr(colon + 1, 2).c_str());
  }
};

// The real telnet client in a UTF-8 terminal.
class TelnetWindow : public tmux_test::Window {
 public:
  TelnetWindow() : Window("slx-telnet") {}
  void Connect(uint16_t port) { Start("LC_ALL=C.UTF-8 telnet 127.0.0.1 " + std::to_string(port)); }
};

TEST(CallersTerminal, TheTelnetClientInAUtf8TerminalShowsWhatTheSysopSees) {
  if (!tmux_test::HaveTmux() || !HaveTelnet()) GTEST_SKIP() << "tmux or telnet is not installed";
  Sysop sysop;
  uint16_t port = FreePort();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  sysop.StartWith("listen:" + where + ",telnet,utf8");
  ASSERT_TRUE(sysop.Shows("Waiting for a caller on " + where)) << sysop.Screen();
  TelnetWindow telnet;
  telnet.Connect(port);
  // The same rows on both sides, once the screens have settled.
  auto same = [&](const std::string& text) {
    return telnet.Shows(text) && sysop.Shows(text) && telnet.WaitFor([&] { return telnet.Rows(24) == sysop.Rows(24); });
  };
  ASSERT_TRUE(same("Your Choice, Mary?")) << telnet.Screen() << "---\n" << sysop.Screen();
  telnet.Keys("1 Enter");
  ASSERT_TRUE(same("Your Command :")) << telnet.Screen() << "---\n" << sysop.Screen();
  for (const char* glyph : {"╔", "▒"}) EXPECT_NE(telnet.Screen().find(glyph), std::string::npos) << glyph;
  telnet.Keys("a Up Enter");
  ASSERT_TRUE(same("Moves : 1")) << telnet.Screen() << "---\n" << sysop.Screen();
  // The cells a block left are erased with black blocks.
  EXPECT_NE(telnet.Screen().find("█"), std::string::npos) << telnet.Screen();
  telnet.Keys("m 2 2 2 Enter");
  ASSERT_TRUE(same("Moves : 2")) << telnet.Screen() << "---\n" << sysop.Screen();
  telnet.Keys("l Right Right Right Right Right Right");
  ASSERT_TRUE(same("You finished this grid.")) << telnet.Screen() << "---\n" << sysop.Screen();
  telnet.Keys("x");
  ASSERT_TRUE(telnet.Shows("You can play any grid between")) << telnet.Screen();
  telnet.Keys("0 Enter");
  ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
  EXPECT_EQ(sysop.Status(), 0);
}

TEST(CallersTerminal, UnderListenTheCallersTimeStartsWhenTheCallerComes) {
  if (!tmux_test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Sysop sysop;
  uint16_t port = FreePort();
  sysop.StartWith("listen:127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(sysop.Shows("Waiting for a caller on 127.0.0.1:" + std::to_string(port))) << sysop.Screen();
  std::this_thread::sleep_for(std::chrono::seconds(20));  // the caller comes 20 s later
  int caller = ConnectLoopback(port, 10);
  ASSERT_GE(caller, 0);
  {
    FarEnd far(caller);
    ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
    ASSERT_TRUE(sysop.Shows("Your Choice, Mary?")) << sysop.Screen();
    // The info file gives 60 minutes: the clock shows them, less the second or two the start
    // took, not less the 20 s of waiting.
    ASSERT_TRUE(sysop.WaitFor([&] { return sysop.ClockSeconds() > 0; })) << sysop.Screen();
    EXPECT_GE(sysop.ClockSeconds(), 60 * 60 - 5) << sysop.Row(25);
    far.Type("0\r");
  }
  ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
  EXPECT_EQ(sysop.Status(), 0);
  close(caller);
}

TEST(CallersTerminal, AStopSignalDuringTheWaitEndsItAtOnce) {
  if (!tmux_test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Sysop sysop;
    uint16_t port = FreePort();
    sysop.StartWith("listen:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(sysop.Shows("Waiting for a caller")) << sysop.Screen();
    ASSERT_TRUE(sysop.Started());
    kill(sysop.Pid(), sig);
    ASSERT_TRUE(sysop.Ended()) << sig << "\n" << sysop.Screen();
    EXPECT_EQ(sysop.Status(), 128 + sig);
    EXPECT_FALSE(sysop.SettingsBefore().empty());
    EXPECT_EQ(sysop.SettingsAfter(), sysop.SettingsBefore()) << sig;
    // Nobody is listening any more.
    EXPECT_LT(ConnectLoopback(port, 0.1), 0) << sig;
  }
}

}  // namespace
