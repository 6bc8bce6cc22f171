// The ways the door library ends a remote call on its own: each shows its message to the sysop,
// logs it, ends with exit code 0, and hands the line back with the UART as the BBS left it and
// DTR still up.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "pc/cpu/io.h"
#include "tests/support/remote_call.h"

namespace {

using remote::RemoteCall;

struct Ending {
  const char* Name;
  const char* Message;
  bool NoUart;                                 // COM1 has no UART at all
  std::function<void(RemoteCall&)> AtTheMenu;  // what happens once the menu waits
};

std::ostream& operator<<(std::ostream& o, const Ending& e) { return o << e.Name; }

struct CallEndings : RemoteCall, ::testing::WithParamInterface<Ending> {
  void TestBody() override {}
};

class EndingCases : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingCases, MessageLogExitCodeAndLine) {
  const Ending& e = GetParam();
  CallEndings t;
  t.m.SetClock(2026, 3, 7, 14, 5, 0);
  t.Prepare();
  if (e.NoUart) t.m.Wire(1, nullptr);
  t.LeaveBbsHandler();
  pc::PortOut(0x3F9, 0x01);  // the BBS had its receive interrupt on
  t.Begin();
  if (e.AtTheMenu) {
    ASSERT_TRUE(t.CallerSees("You can play any grid between"));
    e.AtTheMenu(t);
  }
  ASSERT_TRUE(t.AdvanceUntilSysopSees(e.Message, 200)) << sim::ScreenDump();
  ASSERT_TRUE(t.m.RunToEnd(10));
  EXPECT_EQ(t.m.ExitCode(), 0);
  // "> 07-Mar 14:05:09 SLX Node 1 Newcomer " and the message: one line, written minutes after 14:05.
  const std::string log = t.Log(), rest = std::string(" SLX Node 1 Newcomer ") + e.Message + "\r\n";
  EXPECT_EQ(log.substr(0, 13), "> 07-Mar 14:0") << log;
  EXPECT_EQ(log.size(), 17 + rest.size()) << log;
  EXPECT_EQ(log.substr(log.size() < rest.size() ? 0 : log.size() - rest.size()), rest) << log;
  if (e.NoUart) {
    EXPECT_EQ(pc::GetIntVec(0x0C), t.found.Vector);
  } else {
    EXPECT_EQ(remote::Com1State(), t.found);
    EXPECT_TRUE(t.caller.Dtr());
    EXPECT_EQ(t.caller.DtrDrops(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RemoteCall, EndingCases,
    ::testing::Values(
        Ending{"no_key_for_three_minutes", "Keyboard Timeout!", false, [](RemoteCall& t) { t.m.Advance(179); }},
        // The carrier goes while an arrow key is being read (a timed read watches no carrier):
        // the next key wait finds it gone on entry.
        Ending{"carrier_lost_at_a_key_wait", "Carrier Dropped, returning to BBS.", false,
               [](RemoteCall& t) {
                 t.Send("1\r");
                 ASSERT_TRUE(t.CallerSees("Your Command :"));
                 t.Send("\x1b[");
                 t.caller.SetCarrier(false);
                 t.caller.Write("A");
                 t.m.RunUntilIdle();
               }},
        Ending{"a_com_port_without_a_uart", "Async Structure was NOT initialized properly!", true, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

// A caller whose carrier falls at the n-th look at the modem lines after it is armed: the line
// drops at some moment of whatever the program is doing then.
struct FallingCarrier : sim::Caller {
  int Left = 0;
  uint8_t ModemInputs() override {
    if (Left > 0 && --Left == 0) SetCarrier(false);
    return Caller::ModemInputs();
  }
};

// Wherever in a key wait the carrier falls, the call ends with a carrier message: the wait's own
// test ("Aborted Port!") or the status line's carrier test, which every key test also runs
// ("Carrier Dropped, returning to BBS."). Both are seen among the moments tried.
TEST(CarrierLostWhileWaiting, EndsTheCallWithACarrierMessageWhereverItFalls) {
  std::set<std::string> seen;
  for (int n = 1; n <= 24; ++n) {
    CallEndings t;
    FallingCarrier line;
    t.m.Wire(1, &line);
    t.Prepare();
    t.LeaveBbsHandler();
    t.Begin();
    ASSERT_FALSE(t.m.Ended());
    line.Left = n;
    std::string message;
    for (int i = 0; i < 400 && message.empty(); ++i) {
      t.m.Advance(0.05);
      for (const char* m : {"Aborted Port!", "Carrier Dropped, returning to BBS."})
        if (RemoteCall::SysopSees(m)) message = m;
    }
    ASSERT_FALSE(message.empty()) << n << "\n" << sim::ScreenDump();
    seen.insert(message);
    ASSERT_TRUE(t.m.RunToEnd(10));
    EXPECT_EQ(t.m.ExitCode(), 0);
    EXPECT_NE(t.Log().find(" SLX Node 1 Newcomer " + message + "\r\n"), std::string::npos) << t.Log();
    EXPECT_EQ(remote::Com1State(), t.found) << n;
    EXPECT_EQ(line.DtrDrops(), 0);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Aborted Port!", "Carrier Dropped, returning to BBS."}));
}

}  // namespace
