// The scripted call without faults: the reference every faulty run is measured against.
#include "tests/faults/scripted_call.h"

namespace {

TEST(CleanCall, EndsNormallyWithEverythingHandedBack) {
  faults::ScriptedCall t;
  t.Prepare();
  faults::Outcome o = t.Run();
  EXPECT_TRUE(o.Ended);
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_TRUE(o.Messages.empty());
  EXPECT_EQ(o.Log, "");
  EXPECT_EQ(o.Directory, "D:\\PUZ");
  faults::ExpectExitChainOnce(o, "clean");
  sysop::ExpectSameMonitor(t.found, o.Screen);
  EXPECT_EQ(t.waits, int(faults::Script().size()));
}

}  // namespace
