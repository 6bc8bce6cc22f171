// Output routing: the exact ANSI bytes the caller receives (through a test driver in the port
// table) and what the local screen shows, for colours, cursor moves, clears and the routing
// switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/io/status_line.h"
#include "door/state/door_state.h"
#include "door/util/timers.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "sim/screen.h"
#include "tests/support/door_test_port.h"

using door::CentreCursor;
using door::ClearLines;
using door::ClearScreen;
using door::ClearToLineEnd;
using door::Door;
using door::Driver;
using door::EmitChar;
using door::LocalOnly;
using door::MoveCursor;
using door::PortHandle;
using door::RemoteOnly;
using door::SendRaw;
using door::SetBackground;
using door::SetColours;
using door::SetColoursHex;
using door::SetForeground;
using door::SetTimeLeftSeconds;
using door::WriteCentredLine;
using door::WriteText;

namespace {

using testport::TakeSent;

class Routing : public testing::Test {
 protected:
  void SetUp() override {
    testport::OpenRemoteCall();
    pc::Window(1, 1, 80, 24);
    pc::ClrScr();
  }
  sim::Machine machine;
};

TEST_F(Routing, ForegroundSequencesFollowEveryReset) {
  SetForeground(14);
  EXPECT_EQ(TakeSent(), "\x1b[0m\x1b[1m\x1b[40m\x1b[33m");
  EXPECT_EQ(pc::CurrentAttribute, 0x0E);
  SetForeground(7);
  EXPECT_EQ(TakeSent(), "\x1b[0m\x1b[40m\x1b[37m");
  EXPECT_EQ(pc::CurrentAttribute, 0x07);
  SetForeground(7);  // unchanged: nothing goes out
  EXPECT_EQ(TakeSent(), "");
  SetBackground(1);
  SetForeground(140);
  EXPECT_EQ(TakeSent(), "\x1b[44m\x1b[0m\x1b[1m\x1b[5m\x1b[44m\x1b[31m");
  EXPECT_EQ(pc::CurrentAttribute, 0x9C);
}

TEST_F(Routing, ColourTables) {
  const char* fg[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
  const char* bg[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int c = 0; c < 8; ++c) {
    Door.Background = 9;  // so that every colour is a change
    SetBackground(uint8_t(c));
    EXPECT_EQ(TakeSent(), std::string("\x1b[") + bg[c] + "m") << c;
    Door.Foreground = 99;
    SetForeground(uint8_t(c));
    EXPECT_EQ(TakeSent(), std::string("\x1b[0m\x1b[") + bg[c] + "m\x1b[" + fg[c] + "m") << c;
  }
  // A background of 8-15 is taken as 0-7.
  SetBackground(12);
  EXPECT_EQ(Door.Background, 4);
  EXPECT_EQ(TakeSent(), "\x1b[41m");
}

TEST_F(Routing, ColoursWithABlinkingBackgroundDigit) {
  SetColours(8, 14);
  EXPECT_EQ(Door.Background, 0);
  EXPECT_EQ(Door.Foreground, 142);
  EXPECT_EQ(pc::CurrentAttribute, 0x8E);
  EXPECT_EQ(TakeSent(), "\x1b[0m\x1b[1m\x1b[5m\x1b[40m\x1b[33m");
  SetColoursHex("1f");
  EXPECT_EQ(Door.Background, 1);
  EXPECT_EQ(Door.Foreground, 15);
}

TEST_F(Routing, CursorAndClearSequences) {
  MoveCursor(40, 14);
  EXPECT_EQ(TakeSent(), "\x1b[14;40H");
  EXPECT_EQ(pc::WhereX(), 40);
  EXPECT_EQ(pc::WhereY(), 14);
  ClearToLineEnd();
  EXPECT_EQ(TakeSent(), "\x1b[0K");
  ClearScreen();
  EXPECT_EQ(TakeSent(), "\x1b[2J");
}

// Before the door is open (and after it has closed) a clear takes the whole screen, row 25
// included; while it is open the status line's row stays.
TEST_F(Routing, ClearScreenTakesTheWholeScreenOnlyWhileTheDoorIsClosed) {
  Door.StatusLineEnabled = false;  // the row keeps what the test wrote there
  for (bool open : {true, false}) {
    Door.DoorOpen = open;
    pc::Window(1, 1, 80, 25);
    pc::GotoXY(1, 25);
    pc::WriteString("status");
    pc::Window(1, 1, 80, 24);
    ClearScreen();
    EXPECT_EQ(sim::ScreenLine(25), open ? "status" : "") << open;
    EXPECT_EQ(pc::WindowBottom(), open ? 24 : 25) << open;
  }
}

TEST_F(Routing, PlainTextCallersGetNoColourButCursorMoves) {
  Door.GraphicsMode = 0;
  SetColours(1, 14);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(pc::CurrentAttribute, 0x1E);  // the local screen still changes colour
  MoveCursor(2, 3);
  ClearToLineEnd();
  ClearScreen();
  EXPECT_EQ(TakeSent(), "\x1b[3;2H\x1b[0K\x1b[2J");
}

TEST_F(Routing, LocalModeSendsNothing) {
  Door.LocalMode = true;
  WriteText("\x10" "C1Ehi");
  MoveCursor(5, 5);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(sim::ScreenText(1, 1, 2), "hi");
  EXPECT_EQ(sim::ScreenAttribute(1, 1), 0x1E);
}

TEST_F(Routing, RoutingIsObeyedByteByByte) {
  Door.GraphicsMode = 0;
  WriteText("A\x10#B\x10\"C\x10!D");
  EXPECT_EQ(TakeSent(), "ACD");
  EXPECT_EQ(sim::ScreenLine(1), "ABD");
  Door.OutputRouting = LocalOnly;
  SendRaw("\x1b[5;5H");
  MoveCursor(1, 1);
  EXPECT_EQ(TakeSent(), "");
  Door.OutputRouting = RemoteOnly;
  WriteText("xyz");
  SendRaw("\x1b[2J");
  EXPECT_EQ(TakeSent(), "xyz\x1b[2J");
  EXPECT_EQ(sim::ScreenLine(1), "ABD");
}

TEST_F(Routing, CentringUsesTheVisibleCharacters) {
  MoveCursor(1, 7);
  TakeSent();
  WriteCentredLine("\x10" "C0EYou finished this grid.");
  std::string sent = TakeSent();
  EXPECT_EQ(sent.substr(0, 7), "\x1b[7;29H");
  EXPECT_EQ(sim::ScreenText(7, 29, 23), "You finished this grid.");
  EXPECT_EQ(sim::ScreenAttribute(29, 7), 0x0E);
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 8);

  MoveCursor(10, 3);
  TakeSent();
  CentreCursor(40, std::string(80, 'x'));  // 40 - 40 = 0: the cursor stays
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(pc::WhereX(), 10);
}

// Every character checks the carrier and the time limit once: in the status line's refresh
// when it is shown, in the output itself when it is not.
int carrierReads = 0;

TEST(RoutingChecks, EachCharacterAsksForTheCarrierOnce) {
  for (bool statusLine : {true, false}) {
    sim::Machine m;
    testport::OpenRemoteCall();
    Door.StatusLineEnabled = statusLine;
    Driver.ReadModemStatus = [](PortHandle) {
      ++carrierReads;
      return uint8_t(0x80);
    };
    carrierReads = 0;
    WriteText("abc");
    EXPECT_EQ(carrierReads, 3) << statusLine;
  }
}

void OutputAfterTheTimeIsUp() {
  SetTimeLeftSeconds(-60);
  WriteText("ab");
  pc::Halt(7);  // not reached
}

TEST(RoutingChecks, AnExpiredTimeLimitEndsTheCallWithOrWithoutTheStatusLine) {
  for (bool statusLine : {true, false}) {
    sim::Machine m;
    testport::OpenRemoteCall();
    Door.StatusLineEnabled = statusLine;
    m.Start(OutputAfterTheTimeIsUp);
    ASSERT_TRUE(m.RunToEnd(10)) << statusLine;
    EXPECT_EQ(m.ExitCode(), 0) << statusLine;
    EXPECT_EQ(testport::Sent, "") << statusLine;
    EXPECT_NE(sim::ScreenDump().find("(*** Time limit exceeded ***)"), std::string::npos) << statusLine;
  }
}

// The checks of every character, made on a span of the clock in which their answers cannot
// change, tell exactly what the full tests tell: the same deadline after each character, the
// chosen page back at the same one, the time limit ending the call at the same one, across the
// day's end too. The full tests are had by reaching the same counter at another address
// (0000:046C), which the span is not made for.
struct CheckedRun {
  std::vector<int64_t> Due;     // the deadline told after each character
  std::vector<uint8_t> Shown;   // the status page shown after each character
  std::string Sent;
  bool TimeUp = false;
};
CheckedRun Trace;
sim::Machine* Running;
int64_t StepMicros;

void WriteUntilTheTimeIsUp() {
  for (;;) {
    pc::NoteActivity();  // as the UART's byte would: nothing told before this character
    EmitChar('x');
    Trace.Due.push_back(pc::Cpu.DueTick);
    Trace.Shown.push_back(door::StatusLine.ShownStatusPage);
    Running->PassTime(StepMicros);
  }
}

TEST(RoutingChecks, TheChecksOfAQuietSpanTellWhatTheFullTestsTell) {
  constexpr int64_t Day = door::TicksPerDay;
  const struct {
    const char* What;
    int64_t Start;  // ticks from 2026-05-01's midnight
    int32_t LimitTicks;
    uint8_t Page;  // chosen at the start (0: the default)
    int64_t Step;  // microseconds between characters
  } cases[] = {
      {"the limit's end within the day", 1000, 182, 0, 997},
      {"a chosen page back after ten seconds, then the limit", 5000, 400, 3, 4999},
      {"the limit across midnight", Day - 60, 150, 0, 1013},
      {"a chosen page across midnight", Day - 100, 300, 2, 2003},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    CheckedRun runs[2];
    for (int full = 0; full < 2; ++full) {
      sim::Machine m;
      Running = &m;
      StepMicros = c.Step;
      m.SetClock(2026, 5, 1 + int(c.Start / Day), 0, 0, 0);
      m.SetTickCount(uint32_t(c.Start % Day));
      testport::OpenRemoteCall();
      Door.StatusLineEnabled = true;
      Door.StatusPage = c.Page;
      door::StartTimerTicks(Door.TimeLeftTimer, c.LimitTicks);
      door::TickSource = full ? pc::MakeFar(0, 0x046C) : pc::MakeFar(pc::BiosDataSeg, pc::BdaTickCounter);
      Trace = {};
      m.Start(WriteUntilTheTimeIsUp);
      ASSERT_TRUE(m.RunToEnd(60));
      Trace.Sent = testport::Sent;
      Trace.TimeUp = sim::ScreenDump().find("(*** Time limit exceeded ***)") != std::string::npos;
      runs[full] = Trace;
    }
    EXPECT_TRUE(runs[0].TimeUp);
    EXPECT_GT(runs[0].Sent.size(), 1000u);
    EXPECT_EQ(runs[0].Sent, runs[1].Sent);
    EXPECT_EQ(runs[0].Due, runs[1].Due);
    EXPECT_EQ(runs[0].Shown, runs[1].Shown);
    if (c.Page != 0) {
      EXPECT_EQ(runs[0].Shown.back(), 0);
    }
  }
}

TEST_F(Routing, ClearLinesPutsTheCursorBack) {
  for (int r = 1; r <= 24; ++r) {
    MoveCursor(1, uint8_t(r));
    WriteText(std::string(10, '#'));
  }
  MoveCursor(6, 2);
  TakeSent();
  ClearLines(3, 21, 24);
  EXPECT_EQ(TakeSent(),
            "\x1b[21;3H\x1b[0K\x1b[22;3H\x1b[0K\x1b[23;3H\x1b[0K\x1b[24;3H\x1b[0K\x1b[2;6H");
  EXPECT_EQ(sim::ScreenLine(20), "##########");
  for (int r = 21; r <= 24; ++r) EXPECT_EQ(sim::ScreenLine(r), "##") << r;
  EXPECT_EQ(pc::WhereX(), 6);
  EXPECT_EQ(pc::WhereY(), 2);
  ClearLines(1, 5, 4);  // nothing to clear: only the cursor is put back
  EXPECT_EQ(TakeSent(), "\x1b[2;6H");
}

TEST_F(Routing, RightMarginWrapsLocallyAndMovesToTheLeftMargin) {
  Door.RightMargin = 40;
  Door.LeftMargin = 5;
  MoveCursor(5, 1);
  TakeSent();
  WriteText(std::string(36, 'a') + "bc");
  // The 36th character ends at column 40; the cursor stands at 41, beyond the margin: a new
  // line locally, and after the character the move to the left margin on both screens.
  EXPECT_EQ(TakeSent(), std::string(36, 'a') + "\x1b[2;5H" + "bc");
  EXPECT_EQ(sim::ScreenText(1, 41, 1), " ");
  EXPECT_EQ(sim::ScreenText(2, 5, 2), "bc");
}

TEST_F(Routing, NoWrapInsideASequence) {
  Door.RightMargin = 3;
  MoveCursor(3, 1);
  TakeSent();
  SendRaw("x");  // raw bytes do not wrap
  EXPECT_EQ(pc::WhereX(), 4);
  EmitChar('\x1b');  // the cursor is beyond the margin, but a sequence has begun
  EXPECT_EQ(pc::WhereY(), 1);
  EmitChar('[');
  EXPECT_EQ(pc::WhereY(), 1);
  EmitChar('m');  // the sequence is over: now the line breaks
  EXPECT_EQ(pc::WhereY(), 2);
}

void FailingPut() {
  testport::TransmitError = 12921;
  WriteText("ab");
  pc::Halt(7);  // not reached: the failed put ends the call
}

TEST(RoutingFailure, AFailedPutEndsTheCall) {
  sim::Machine m;
  testport::OpenRemoteCall();
  m.Start(FailingPut);
  ASSERT_TRUE(m.RunToEnd(10));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(testport::Sent, "a");
  EXPECT_NE(sim::ScreenDump().find("Failed To PutChar!"), std::string::npos) << sim::ScreenDump();
}

// A full transmit buffer holds the output back instead of losing bytes: the text goes out whole
// once the port takes bytes again.
void PutWhileFull() {
  testport::TransmitterReady = false;
  WriteText("\x10" "C1Eab");
  pc::Halt(7);
}

TEST(RoutingFailure, AFullTransmitterIsWaitedForNotDropped) {
  sim::Machine m;
  testport::OpenRemoteCall();
  m.Start(PutWhileFull);
  m.Advance(50);
  EXPECT_FALSE(m.Ended());
  EXPECT_EQ(testport::Sent, "");
  testport::TransmitterReady = true;
  ASSERT_TRUE(m.RunToEnd(1));
  EXPECT_EQ(m.ExitCode(), 7);
  EXPECT_EQ(testport::Sent, "\x1b[0m\x1b[1m\x1b[40m\x1b[33m\x1b[44mab");
}

// A port that takes nothing for a minute ends the call as a refused byte does.
TEST(RoutingFailure, ATransmitterStuckForAMinuteEndsTheCall) {
  sim::Machine m;
  testport::OpenRemoteCall();
  m.Start(PutWhileFull);
  m.Advance(59);
  EXPECT_FALSE(m.Ended());
  m.Advance(2);
  EXPECT_NE(sim::ScreenDump().find("Failed To PutChar!"), std::string::npos) << sim::ScreenDump();
  ASSERT_TRUE(m.RunToEnd(5));  // after the message's pause
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(testport::Sent, "");
  EXPECT_NE(sim::ScreenDump().find("Failed To PutChar!"), std::string::npos) << sim::ScreenDump();
}

}  // namespace
