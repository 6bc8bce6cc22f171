// The ways the door library ends a call on its own, seen on the sysop's screen, in SLX.LOG and
// in the exit code: the caller's time running out, the sysop's kick-off key, no log file, and a
// log file that cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "door/call/port_open.h"
#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "pc/dos/dos_errors.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "tests/support/sysop_call.h"

using door::Door;
using door::DoorStartup;
using door::GetKey;
using door::OpenPort;
using door::PortLayerStartup;
using door::SetProgramName;
using door::SetProgramVersion;
using door::UtilityStartup;
using door::WriteText;

namespace {

using sysop::Monitor;
using sysop::SysopCall;

struct FatalExitTest : SysopCall {};

const char* const TimeLimitLine = "> 07-Mar 14:05:09 SLX Node 1 Newcomer (*** Time limit exceeded ***)\r\n";

// A local call with a time limit of 1 minute, started at 14:04:09.
void TimeLimitScenario(SysopCall& t, const std::string& logBefore) {
  sim::Machine& m = t.m;
  t.LocalCall(1);
  if (!logBefore.empty()) t.d.Write("PUZ/SLX.LOG", logBefore);
  Monitor found = t.PaintFoundScreen();

  t.Begin();
  ASSERT_TRUE(m.Advance(59.9));  // 14:05:08.9: still at the grid menu
  EXPECT_EQ(SysopCall::RowOf("(*** Time limit exceeded ***)"), 0);
  EXPECT_EQ(t.d.Exists("PUZ/SLX.LOG"), !logBefore.empty());

  ASSERT_TRUE(m.Advance(0.2));  // the minute is up at 14:05:09: the message and its pause
  int row = SysopCall::RowOf("(*** Time limit exceeded ***)");
  ASSERT_GT(row, 1) << sim::ScreenDump();
  EXPECT_EQ(sim::ScreenLine(row), "(*** Time limit exceeded ***)");
  for (int column = 1; column <= 29; ++column) EXPECT_EQ(sim::ScreenAttribute(column, row), 0x0F) << column;
  EXPECT_EQ(sim::ScreenLine(row + 1), "");  // an empty line after it, the cursor below that
  EXPECT_EQ(sim::ScreenCursorRow(), row + 2);
  EXPECT_EQ(t.d.Read("PUZ/SLX.LOG"), logBefore + TimeLimitLine);
  EXPECT_FALSE(t.d.Exists("PUZ/SLX/SLX.LOG"));

  ASSERT_TRUE(m.Advance(2.8));  // the pause lasts 3 seconds
  EXPECT_EQ(SysopCall::RowOf("(*** Time limit exceeded ***)"), row);
  ASSERT_TRUE(m.RunToEnd(0.5));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_TRUE(m.Messages().empty());
  sysop::ExpectSameMonitor(found, Monitor::Now());
}

TEST_F(FatalExitTest, TheTimeLimitCreatesTheLog) { TimeLimitScenario(*this, ""); }

TEST_F(FatalExitTest, TheTimeLimitAppendsToTheLog) {
  TimeLimitScenario(*this, "> 06-Mar 10:00:00 SLX Node 1 Newcomer Keyboard Timeout!\r\n");
}

TEST_F(FatalExitTest, TheSysopsKickOffKeyEndsTheCallAfterOneSecond) {
  LocalCall(60);
  Monitor found = PaintFoundScreen();
  Begin();
  m.Advance(5);
  m.Press(sim::F10);
  ASSERT_TRUE(m.Advance(0.5));
  int row = RowOf("**** Kicked off by Sysop ****!");
  ASSERT_GT(row, 0) << sim::ScreenDump();
  EXPECT_EQ(sim::ScreenAttribute(1, row), 0x0F);
  EXPECT_EQ(d.Read("PUZ/SLX.LOG"), "> 07-Mar 14:04:14 SLX Node 1 Newcomer **** Kicked off by Sysop ****!\r\n");
  ASSERT_TRUE(m.RunToEnd(0.6));
  EXPECT_EQ(m.ExitCode(), 0);
  sysop::ExpectSameMonitor(found, Monitor::Now());
}

TEST_F(FatalExitTest, TakingAMinuteFromTheLastMinuteEndsTheCallAtTheNextCheck) {
  LocalCall(1);
  Begin();
  m.Advance(30);
  m.Press(sim::F8);
  ASSERT_TRUE(m.Advance(0.2));
  EXPECT_GT(RowOf("(*** Time limit exceeded ***)"), 0) << sim::ScreenDump();
  EXPECT_EQ(d.Read("PUZ/SLX.LOG"), "> 07-Mar 14:04:39 SLX Node 1 Newcomer (*** Time limit exceeded ***)\r\n");
  ASSERT_TRUE(m.RunToEnd(3.5));
  EXPECT_EQ(m.ExitCode(), 0);
}

TEST_F(FatalExitTest, NoMinutesLeftEndTheCallAsItOpens) {
  LocalCall(0);
  Begin();
  ASSERT_TRUE(m.RunToEnd(3.5));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(d.Read("PUZ/SLX.LOG"), "> 07-Mar 14:04:09 SLX Node 1 Newcomer (*** Time limit exceeded ***)\r\n");
}

// A call opened without a log file name: everything but the log line.
void CallWithoutLog() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  SetProgramName("SLX");
  SetProgramVersion(".5");
  Door.PortNumber = 0;
  Door.TimeLimit = 1;
  OpenPort();
  for (;;) GetKey();
}

TEST_F(FatalExitTest, WithoutALogFileNameNothingIsWritten) {
  m.Start(CallWithoutLog);
  ASSERT_TRUE(m.Advance(60.1));
  EXPECT_GT(RowOf("(*** Time limit exceeded ***)"), 0) << sim::ScreenDump();
  ASSERT_TRUE(m.Advance(2.8));
  ASSERT_TRUE(m.RunToEnd(0.5));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Create, "SLX.LOG"), 0);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "SLX.LOG"), 0);
}

// The time running out while the output is in the middle of a control code (one text ended
// with it, the next would finish it).
void CallInTheMiddleOfACode() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  SetProgramName("SLX");
  Door.LogFileName = "SLX.LOG";
  Door.PortNumber = 0;
  Door.TimeLimit = 1;
  OpenPort();
  WriteText("\x10" "C0");
  for (;;) GetKey();
}

TEST_F(FatalExitTest, TheLogLineIsWholeWhenTheOutputIsInTheMiddleOfACode) {
  m.Start(CallInTheMiddleOfACode);
  ASSERT_TRUE(m.RunToEnd(65));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(d.Read("PUZ/SLX/SLX.LOG"), TimeLimitLine);
}

TEST_F(FatalExitTest, ALogThatCannotBeWrittenEndsTheProgramWithItsRunTimeError) {
  LocalCall(1);
  Monitor found = PaintFoundScreen();
  sim::FailDos(pc::DosCall::Write, "SLX.LOG", pc::RtDiskWriteError);
  Begin();
  ASSERT_TRUE(m.RunToEnd(61));  // no pause: the failed append ends the program at once
  EXPECT_EQ(m.ExitCode(), 101);
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0], "Runtime error 101");
  // The exit chain ran first: the screen found at start is back, and the run time's report
  // is written where the cursor was (column 10 of the last row), scrolling the screen by one.
  Monitor now = Monitor::Now();
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(now.Row(r), found.Row(r + 1)) << r;
  EXPECT_EQ(now.Row(24).substr(0, 18), found.Row(25).substr(0, 18));
  EXPECT_EQ(sim::ScreenText(24, 10, 17), "Runtime error 101");
  EXPECT_EQ(now.CursorRow, 25);
}

}  // namespace
