// Faults at every point of a whole remote call with a caller on COM1: the carrier falling at
// each key wait and after every so many bytes of output, the caller's time running out at each
// key wait, the heap running out at each allocation, and COM1 with each kind of UART or none.
// Every run must end with the door's message, log line and exit code, run each exit step
// once, and leave COM1 (the UART's registers, its vector, its interrupt mask) as the BBS left
// it, with DTR never dropped; the sysop's screen and the directory are handed back.
#include <cstdio>
#include <string>

#include "door/state/door_state.h"
#include "pc/devices/uart.h"
#include "pc/runtime/runtime.h"
#include "tests/faults/scripted_call.h"

namespace {

using faults::Outcome;
using faults::RemoteScriptedCall;

const char* const CarrierMessages[] = {"Carrier Dropped, returning to BBS.", "Aborted Port!"};

// The line, the chain and the directory, however the call ended.
void ExpectLineHandedBack(const RemoteScriptedCall& t, const Outcome& o, const std::string& where) {
  EXPECT_TRUE(o.Ended) << where;
  faults::ExpectExitChainOnce(o, where);
  EXPECT_EQ(o.Directory, "D:\\PUZ") << where;
  EXPECT_EQ(faults::Com1Line(), t.foundLine) << where;
  EXPECT_EQ(t.line.DtrDrops(), 0) << where;
}

// And the sysop's screen as well.
void ExpectHandedBack(const RemoteScriptedCall& t, const Outcome& o, const std::string& where) {
  ExpectLineHandedBack(t, o, where);
  sysop::ExpectSameMonitor(t.found, o.Screen);
}

// The fatal exit: exit code 0, no run-time report, one log line with one of the messages.
std::string ExpectFatalExit(const Outcome& o, const std::string& where) {
  EXPECT_EQ(o.ExitCode, 0) << where;
  EXPECT_TRUE(o.Messages.empty()) << where;
  EXPECT_EQ(std::count(o.Log.begin(), o.Log.end(), '\n'), 1) << where << ": " << o.Log;
  const std::string prefix = " SLX Node 1 Newcomer ";
  size_t at = o.Log.find(prefix);
  if (at == std::string::npos || o.Log.size() < 2) {
    ADD_FAILURE() << where << ": " << o.Log;
    return "";
  }
  return o.Log.substr(at + prefix.size(), o.Log.size() - 2 - at - prefix.size());
}

bool IsCarrierMessage(const std::string& m) {
  return m == CarrierMessages[0] || m == CarrierMessages[1];
}

// The reasons for which the door ends a call on its own.
bool IsFatalExitMessage(const std::string& m) {
  for (const char* known : {"Carrier Dropped, returning to BBS.", "(*** Time limit exceeded ***)", "Keyboard Timeout!",
                            "Aborted Port!", "**** Kicked off by Sysop ****!", "Failed To PutChar!",
                            "Async Structure was NOT initialized properly!"})
    if (m == known) return true;
  return m.rfind("**** Async Error :", 0) == 0;
}

TEST(RemoteFaults, TheCleanCallHandsEverythingBack) {
  RemoteScriptedCall t;
  t.Prepare();
  Outcome o = t.Run();
  ExpectHandedBack(t, o, "clean");
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_TRUE(o.Messages.empty());
  EXPECT_EQ(o.Log, "");
  EXPECT_EQ(t.waits, int(faults::Script().size()));
  EXPECT_GT(t.line.Total, 10000u);
}

TEST(RemoteFaults, TheCarrierFallingAtEachKeyWait) {
  int total = int(faults::Script().size());
  for (int at = 0; at < total; ++at) {
    RemoteScriptedCall t;
    t.Prepare();
    Outcome o = t.Run([&](int i) {
      if (i == at) t.line.SetCarrier(false);
    });
    std::string where = "key wait " + std::to_string(at);
    ExpectHandedBack(t, o, where);
    EXPECT_TRUE(IsCarrierMessage(ExpectFatalExit(o, where))) << where << ": " << o.Log;
  }
  if (!HasFailure()) std::printf("faults: carrier at a key wait: %d points tried, each ended with the carrier message\n", total);
}

TEST(RemoteFaults, TheCarrierFallingAfterEveryFewBytesOfOutput) {
  size_t bytes = 0, beforeTheEnd = 0;
  {
    RemoteScriptedCall t;
    t.Prepare();
    t.Run([&](int i) {
      if (i + 1 == int(faults::Script().size())) beforeTheEnd = t.line.Total;
    });
    bytes = t.line.Total;
  }
  ASSERT_GT(beforeTheEnd, 10000u);
  // About 250 points through the whole call, the first bytes one by one.
  std::vector<size_t> points;
  for (size_t n = 1; n <= 16; ++n) points.push_back(n);
  for (size_t n = 17; n < bytes; n += bytes / 250) points.push_back(n);
  int normal = 0;
  for (size_t n : points) {
    RemoteScriptedCall t;
    t.Prepare();
    t.line.DropAt = n;
    Outcome o = t.Run();
    std::string where = "output byte " + std::to_string(n);
    ExpectHandedBack(t, o, where);
    // Once the caller has chosen to quit, the program ends without looking at the line again.
    if (n > beforeTheEnd && o.Log.empty()) {
      ++normal;
      EXPECT_EQ(o.ExitCode, 0) << where;
      continue;
    }
    EXPECT_TRUE(IsCarrierMessage(ExpectFatalExit(o, where))) << where << ": " << o.Log;
  }
  if (!HasFailure())
    std::printf("faults: carrier after output byte n: %zu points tried (of %zu bytes), %zu ended with the carrier message, "
                "%d after the last key had come at the normal end\n",
                points.size(), bytes, points.size() - size_t(normal), normal);
}

TEST(RemoteFaults, TheTimeRunningOutAtEachKeyWait) {
  int total = int(faults::Script().size());
  for (int at = 0; at < total; ++at) {
    RemoteScriptedCall t;
    Outcome o = faults::RunOutOfTimeAt(t, at);
    std::string where = "key wait " + std::to_string(at);
    ExpectHandedBack(t, o, where);
    EXPECT_EQ(ExpectFatalExit(o, where), "(*** Time limit exceeded ***)") << where;
  }
  if (!HasFailure()) std::printf("faults: time limit in a remote call: %d key waits tried, each ended with the fatal exit\n", total);
}

TEST(RemoteFaults, TheHeapRunningOutAtEachAllocation) {
  long total = faults::AllocationsOfACleanRun<RemoteScriptedCall>();
  ASSERT_GE(total, 4);
  int ended = 0, refused = 0;  // refused: ended by the fatal exit
  for (long n = 1; n <= total; ++n) {
    RemoteScriptedCall t;
    Outcome o = faults::RunOutOfHeapAt(t, n);
    std::string where = "allocation " + std::to_string(n);
    ExpectLineHandedBack(t, o, where);
    EXPECT_EQ(o.ExitCode, 0) << where;
    EXPECT_TRUE(o.Messages.empty()) << where;
    // Whatever could not be had is done without: without the info lines the call is a local
    // one with no time (the time limit ends it), without its buffers the port cannot be
    // opened (the port message ends it). Without the copy of the screen found at start (the first block) that screen cannot be
    // given back; every other run gives it back.
    if (o.Log.empty()) ++ended;
    else {
      ++refused;
      std::string message = ExpectFatalExit(o, where);
      EXPECT_TRUE(IsFatalExitMessage(message)) << where << ": " << message;
    }
    if (n > 1) sysop::ExpectSameMonitor(t.found, o.Screen);
  }
  if (!HasFailure())
    std::printf("faults: heap exhausted in a remote call: %ld points tried, %d ended normally, %d by the fatal exit\n",
                total, ended, refused);
}

struct Kind {
  const char* Name;
  pc::UartKind Uart;
};

TEST(RemoteFaults, EachKindOfUartAndNone) {
  const Kind kinds[] = {{"8250B", pc::UartKind::Uart8250B},
                        {"16450", pc::UartKind::Uart16450},
                        {"16550", pc::UartKind::Uart16550},
                        {"16550A", pc::UartKind::Uart16550A}};
  for (const Kind& k : kinds) {
    RemoteScriptedCall t;
    pc::ConfigureUart(1, 0x3F8, 4, k.Uart);
    t.Prepare();
    Outcome o = t.Run();
    ExpectHandedBack(t, o, k.Name);
    EXPECT_EQ(o.ExitCode, 0) << k.Name;
    EXPECT_EQ(o.Log, "") << k.Name;
    EXPECT_GT(t.line.Total, 10000u) << k.Name;
  }
  {
    RemoteScriptedCall t;
    t.Prepare(false);
    Outcome o = t.Run();
    EXPECT_TRUE(o.Ended);
    faults::ExpectExitChainOnce(o, "no UART");
    EXPECT_EQ(pc::GetIntVec(0x0C), t.foundLine.Uart.Vector);
    EXPECT_EQ(ExpectFatalExit(o, "no UART"), "Async Structure was NOT initialized properly!");
    sysop::ExpectSameMonitor(t.found, o.Screen);
  }
  if (!HasFailure()) std::printf("faults: UART kinds: 4 kinds and a port without one, each ended cleanly\n");
}

}  // namespace
