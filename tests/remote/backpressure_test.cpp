// A caller's line that takes output more slowly than the door writes it: the door waits for room
// in its transmit buffer instead of dropping bytes, so the caller's screen stays whole; while it
// waits it still watches the line and the caller's time, and a line that takes nothing for a
// minute ends the call.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/remote_call.h"

namespace {

using remote::RemoteCall;

struct Backpressure : RemoteCall {
  // At the board, the line stops taking output; the sysop's chat and its end then write more
  // than the transmit buffer holds (the repaint of the caller's screen alone is over 4 KiB).
  void FillTheLine(const std::string& minutes = "60") {
    Prepare();
    Info("1", "1", minutes);
    LeaveBbsHandler();
    Begin();
    Send("1\r");
    ASSERT_EQ(Compare(), "");
    caller.LimitAccept(0);
    m.Press(sim::F9);
    m.RunUntilIdle();
    m.Type("\x1b");
    m.RunUntilIdle();
    ASSERT_FALSE(m.Ended());
  }
};

TEST_F(Backpressure, ASlowLineGetsEveryByteAndTheScreenStaysWhole) {
  FillTheLine();
  // Over two minutes with the line taking a little now and then: the queue moves, so the wait
  // goes on; nothing is lost.
  for (int round = 0; round < 3; ++round) {
    m.Advance(45);
    ASSERT_FALSE(m.Ended()) << sim::ScreenDump();
    EXPECT_FALSE(SysopSees("Failed To PutChar!"));
    caller.LimitAccept(300);
  }
  caller.AcceptAll();
  m.RunUntilIdle();
  EXPECT_TRUE(CallerSees("Your Command :"));
  EXPECT_EQ(Compare(), "") << "the board, repainted in full";
  Send("a\x1b[A\r");
  EXPECT_TRUE(CallerSees("Moves : 1"));
  EXPECT_EQ(Compare(), "");
}

struct Stuck {
  const char* Name;
  const char* Message;
  const char* Minutes;
  void (*Then)(Backpressure&);
};

std::ostream& operator<<(std::ostream& o, const Stuck& s) { return o << s.Name; }

class StuckLine : public ::testing::TestWithParam<Stuck> {};

struct StuckCall : Backpressure {
  void TestBody() override {}
};

TEST_P(StuckLine, EndsAndHandsTheLineBack) {
  const Stuck& s = GetParam();
  StuckCall t;
  t.FillTheLine(s.Minutes);
  s.Then(t);
  ASSERT_TRUE(t.AdvanceUntilSysopSees(s.Message, 30)) << sim::ScreenDump();
  ASSERT_TRUE(t.m.RunToEnd(10));
  EXPECT_EQ(t.m.ExitCode(), 0);
  EXPECT_NE(t.Log().find(std::string(" SLX Node 1 Newcomer ") + s.Message + "\r\n"), std::string::npos) << t.Log();
  EXPECT_EQ(remote::Com1State(), t.found);
  EXPECT_TRUE(t.caller.Dtr());
  EXPECT_EQ(t.caller.DtrDrops(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backpressure, StuckLine,
    ::testing::Values(
        // Not before a whole minute without progress.
        Stuck{"nothing_taken_for_a_minute", "Failed To PutChar!", "60",
              [](Backpressure& t) {
                t.m.Advance(58);
                EXPECT_FALSE(t.SysopSees("Failed To PutChar!"));
                EXPECT_FALSE(t.m.Ended());
              }},
        Stuck{"carrier_lost_as_output_waits", "Carrier Dropped, returning to BBS.", "60",
              [](Backpressure& t) {
                t.m.Advance(20);
                t.caller.SetCarrier(false);
              }},
        // A minute's call: the line moves a little at 40 s, so the time limit comes first.
        Stuck{"time_used_up_as_output_waits", "(*** Time limit exceeded ***)", "1",
              [](Backpressure& t) {
                t.m.Advance(40);
                EXPECT_FALSE(t.m.Ended());
                t.caller.LimitAccept(10);
              }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
