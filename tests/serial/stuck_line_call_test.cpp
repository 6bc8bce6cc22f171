// A whole remote call whose caller stops reading while the port's software flow control is on
// and the caller goes on typing: the XOFF that comes due finds the transmitter busy for good.
// Neither the interrupt handler nor the main line may freeze on it: the output's minute
// without progress ends the call as for any line that takes nothing.
#include <gtest/gtest.h>

#include "door/serial/port_driver.h"
#include "tests/support/remote_call.h"

using door::FlowRxDtr;
using door::PortError;
using door::PortHandle;
using door::PortTable;

namespace {

TEST(StuckLineCall, AnXoffTheLineNeverTakesStillEndsTheCallAfterAMinute) {
  struct Call : remote::RemoteCall {
    void TestBody() override {}
  } t;
  t.Prepare();
  t.LeaveBbsHandler();
  t.Begin();
  t.Send("1\r");
  ASSERT_TRUE(t.CallerSees("Your Command :"));
  PortHandle port = PortTable[1];
  ASSERT_NE(port, nullptr);
  SetSoftwareFlow(port, true, 20, 10, FlowRxDtr);
  ASSERT_EQ(PortError, 0);
  // The line takes nothing; the sysop's chat and its end write more than the buffer holds.
  t.caller.LimitAccept(0);
  const int64_t stuckFrom = t.m.Now();
  t.m.Press(sim::F9);
  t.m.RunUntilIdle();
  t.m.Type("\x1b");
  t.m.RunUntilIdle();
  ASSERT_FALSE(t.m.Ended());
  t.caller.Write("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");  // past the XOFF level, nobody reading them
  t.m.Advance(1);
  EXPECT_TRUE(port->XoffSent);
  ASSERT_TRUE(t.AdvanceUntilSysopSees("Failed To PutChar!", 70)) << sim::ScreenDump();
  EXPECT_GE(t.m.Now() - stuckFrom, 60 * 1000000LL);  // the output waited its whole minute
  ASSERT_TRUE(t.m.RunToEnd(10));
  EXPECT_EQ(t.m.ExitCode(), 0);
  EXPECT_NE(t.Log().find(" Failed To PutChar!\r\n"), std::string::npos) << t.Log();
}

}  // namespace
