// Faults at every point of a whole local call: each DOS file operation failing in turn, the
// heap running out at each allocation, the caller's time running out at each key wait. Every
// run must end as the door promises (a run-time error with its number as exit code, or exit
// code 0 after the fatal exit's message and log line), run each exit step once, and hand back
// the directory and, when it ended without an error report, the sysop's screen as found.
#include <cstdio>
#include <string>

#include "door/state/door_state.h"
#include "pc/dos/dos_files.h"
#include "pc/runtime/runtime.h"
#include "tests/faults/scripted_call.h"

namespace {

using faults::Outcome;
using faults::ScriptedCall;

// The n-th DOS file operation of the run fails (n from 1), with an error of its kind.
int FailingCall = 0;
int CallsSeen = 0;
int (*SimHook)(pc::DosCall, std::string_view) = nullptr;

int ErrorFor(pc::DosCall call) {
  switch (call) {
    case pc::DosCall::Create:
    case pc::DosCall::Open: return 5;    // access denied
    case pc::DosCall::Read: return 30;   // read fault
    case pc::DosCall::Write: return 29;  // write fault
    case pc::DosCall::Close: return 6;   // invalid handle
  }
  return 5;
}

int FailNth(pc::DosCall call, std::string_view path) {
  int simError = SimHook ? SimHook(call, path) : 0;
  return ++CallsSeen == FailingCall ? ErrorFor(call) : simError;
}

void ExpectHandedBack(const Outcome& o, const std::string& where) {
  EXPECT_TRUE(o.Ended) << where;
  faults::ExpectExitChainOnce(o, where);
  EXPECT_EQ(o.Directory, "D:\\PUZ") << where;
}

// The call ends at its last key wait by the time limit, so the log file is written as well.
void TimeUpAtTheEnd(ScriptedCall& t, int i) {
  if (i + 1 != int(faults::Script().size())) return;
  faults::RunOutOfTime(t.m);
}

TEST(LocalFaults, EachDosFileOperationFailingInTurn) {
  int tried = 0, errors = 0, normal = 0;
  for (bool timeUp : {false, true}) {
    int total = 0;
    {
      ScriptedCall t;
      t.Prepare();
      t.Run([&](int i) { if (timeUp) TimeUpAtTheEnd(t, i); });
      total = int(sim::DosCalls().size());
    }
    ASSERT_GT(total, 20);
    for (int n = 1; n <= total; ++n) {
      ScriptedCall t;
      t.Prepare();
      SimHook = pc::DosFaultHook;
      pc::DosFaultHook = FailNth;
      FailingCall = n;
      CallsSeen = 0;
      Outcome o = t.Run([&](int i) { if (timeUp) TimeUpAtTheEnd(t, i); });
      std::string where = std::string(timeUp ? "call ended by the time limit" : "call") + ", DOS call " + std::to_string(n);
      ++tried;
      ExpectHandedBack(o, where);
      if (o.ExitCode != 0) {
        // The run time's report, its number as the exit code.
        ++errors;
        ASSERT_EQ(o.Messages.size(), 1u) << where;
        EXPECT_EQ(o.Messages[0], "Runtime error " + std::to_string(o.ExitCode)) << where;
        EXPECT_TRUE(ScriptedCall::ScreenHas("Runtime error " + std::to_string(o.ExitCode))) << where;
      } else {
        // A file found missing is simply not read: the call went on to its normal end.
        ++normal;
        EXPECT_TRUE(o.Messages.empty()) << where;
        sysop::ExpectSameMonitor(t.found, o.Screen);
      }
    }
  }
  EXPECT_GT(errors, 0);
  if (!HasFailure())
    std::printf("faults: DOS file operations: %d points tried, %d ended with the run-time error, %d at the normal end\n",
                tried, errors, normal);
}

TEST(LocalFaults, TheHeapRunningOutAtEachAllocation) {
  long total = faults::AllocationsOfACleanRun<ScriptedCall>();
  ASSERT_GE(total, 3);
  for (long n = 1; n <= total; ++n) {
    ScriptedCall t;
    Outcome o = faults::RunOutOfHeapAt(t, n);
    std::string where = "allocation " + std::to_string(n);
    ExpectHandedBack(o, where);
    // Not fatal: whatever could not be had is done without, and the call ends normally.
    EXPECT_EQ(o.ExitCode, 0) << where;
    EXPECT_TRUE(o.Messages.empty()) << where;
    // The first block is the copy of the screen found at start: without it that screen
    // cannot be given back. Every other run gives it back.
    if (n > 1) sysop::ExpectSameMonitor(t.found, o.Screen);
  }
  if (!HasFailure()) std::printf("faults: heap exhausted: %ld points tried, each ended normally\n", total);
}

TEST(LocalFaults, TheTimeRunningOutAtEachKeyWait) {
  int total = int(faults::Script().size());
  for (int at = 0; at < total; ++at) {
    ScriptedCall t;
    Outcome o = faults::RunOutOfTimeAt(t, at);
    std::string where = "key wait " + std::to_string(at);
    ExpectHandedBack(o, where);
    EXPECT_EQ(o.ExitCode, 0) << where;
    EXPECT_TRUE(o.Messages.empty()) << where;
    // One log line, with the reason.
    EXPECT_EQ(std::count(o.Log.begin(), o.Log.end(), '\n'), 1) << where << ": " << o.Log;
    EXPECT_NE(o.Log.find(" SLX Node 1 Newcomer (*** Time limit exceeded ***)\r\n"), std::string::npos) << where << ": " << o.Log;
    sysop::ExpectSameMonitor(t.found, o.Screen);
  }
  if (!HasFailure()) std::printf("faults: time limit: %d key waits tried, each ended with the fatal exit\n", total);
}

}  // namespace
