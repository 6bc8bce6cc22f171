// Calls through the code page layer on the simulated machine: a whole call with a UTF-8
// terminal (",utf8"), the caller's terminal asked its code page before the program runs
// (",detect") by callers that answer as a UTF-8 terminal, as a code page 437 terminal, late or
// never, and the call's time starting only when a caller who comes late is there.
#include <gtest/gtest.h>

#include <string>

#include "lines/code_page_line.h"
#include "sim/line_opening.h"
#include "tests/support/remote_call.h"

namespace {

using remote::RemoteCall;

// COM1 wired through the code page layer, the caller's terminal taking UTF-8 or not.
struct CodePageCall : RemoteCall {
  lines::CodePageLine page;
  explicit CodePageCall(sim::Charset charset, bool utf8) : RemoteCall(charset), page(caller, utf8) {
    m.Wire(1, &page);
  }
  // The step before the program, the caller's terminal answering what it is asked.
  void OpenAsking() {
    ASSERT_TRUE(sim::OpenLineBeforeStart(m, page, &page, [this] { screen.Update(); }));
  }
  // The status clock: the time left as the sysop's row 25 shows it.
  static std::string StatusClock() {
    std::string row = sim::ScreenLine(25);
    return row.substr(row.find_last_of(' ') + 1);
  }
};

struct Utf8Call : CodePageCall {
  Utf8Call() : CodePageCall(sim::Charset::Utf8, true) {}
  // The chat screen on both sides, but for its help line (row 23), the caller's alone.
  std::string ChatCompare() {
    screen.Update();
    return sim::CompareScreens(screen, 1, 22) + sim::CompareScreens(screen, 24, 24, false);
  }
};

TEST_F(Utf8Call, AWholeCallLooksTheSameOnAUtf8Terminal) {
  Prepare();
  Begin();
  EXPECT_TRUE(CallerSees("You can play any grid between"));
  EXPECT_EQ(Compare(), "") << "menu";

  Send("1\r");
  EXPECT_TRUE(CallerSees("Your Command :"));
  EXPECT_NE(screen.Dump().find("╔"), std::string::npos);
  EXPECT_NE(screen.Dump().find("▒"), std::string::npos);
  EXPECT_EQ(Compare(), "") << "board";
  // The door's bytes went out as UTF-8: no code page 437 byte on its own reached the caller.
  EXPECT_EQ(screen.Fed().find("\xC9"), std::string::npos);
  EXPECT_NE(screen.Fed().find("╔"), std::string::npos);

  Send("a\x1b[A\r");
  EXPECT_TRUE(CallerSees("Moves : 1"));
  EXPECT_EQ(Compare(), "") << "after A";
  Send("m\x1b[B\x1b[B\x1b[B\r");
  EXPECT_TRUE(CallerSees("Moves : 2"));
  EXPECT_EQ(Compare(), "") << "after M";

  Send("?");
  EXPECT_TRUE(CallerSees("The Object:"));
  EXPECT_EQ(Compare(), "") << "help";
  Send("xxxx");
  EXPECT_TRUE(CallerSees("Your Command :"));
  EXPECT_EQ(Compare(), "") << "back from help";

  m.Press(sim::F9);
  m.RunUntilIdle();
  EXPECT_TRUE(SysopSees("(Ctl+W = Clear Window)"));
  EXPECT_EQ(ChatCompare(), "") << "chat";
  Send("caf\xC3\xA9 \xC3\xBC \xC2\xBD");  // "café ü ½" from the caller's UTF-8 terminal
  m.Type("gr\x81\xE1" "e");                  // "grüße" from the sysop
  m.RunUntilIdle();
  EXPECT_TRUE(CallerSees("café ü ½"));
  EXPECT_TRUE(CallerSees("grüße"));
  EXPECT_NE(sim::ScreenDump().find("café ü ½"), std::string::npos);
  EXPECT_NE(sim::ScreenDump().find("grüße"), std::string::npos);
  EXPECT_EQ(ChatCompare(), "") << "chatting";
  // The caller's é is the code page's 82h in video memory.
  bool found = false;
  for (int r = 1; r <= 24 && !found; ++r) {
    std::string row = sim::ScreenLine(r);
    size_t at = row.find("caf");
    if (at != std::string::npos) {
      EXPECT_EQ(sim::ScreenCell(int(at) + 4, r).Character, 0x82);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  m.Type("\x1b");
  m.RunUntilIdle();
  EXPECT_EQ(Compare(), "") << "after the chat";

  Send("l\x1b[C\x1b[c6666");
  EXPECT_TRUE(CallerSees("You finished this grid."));
  EXPECT_EQ(Compare(), "") << "finished";
  Send("x");
  EXPECT_EQ(Compare(), "") << "menu again";
  Send("0\r");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
}

// --- Asking the caller's terminal ----------------------------------------------------------

// What a call shows from the door's first byte on, and what the door did with the keys the
// caller typed while the question waited (`early`): the grid menu's first key read.
struct Seen {
  std::string Bytes;  // what the caller received from the door's first byte on
  std::string Board;  // the sysop's screen once the early keys were read
  bool Utf8 = false;
  lines::TerminalAnswer Answer = lines::TerminalAnswer::NotAsked;
  double WaitSeconds = 0;
};

// A call asked on a terminal of the charset given, held by a test that runs several calls.
struct Asked : CodePageCall {
  explicit Asked(sim::Charset charset) : CodePageCall(charset, false) {}
  void TestBody() override {}
};

// Runs a short call: the step before the program (asking when `ask`), the caller typing
// "1\r" at the first look; then the grid is left and the call ended.
Seen RunCall(sim::Charset charset, bool ask, bool answers) {
  Asked t(charset);
  t.Prepare();
  Seen s;
  const int64_t start = t.m.Now();
  if (ask) {
    bool typed = false;
    sim::OpenLineBeforeStart(t.m, t.page, &t.page, [&] {
      if (!typed) t.caller.Write("1\r");  // typed before the terminal's reply goes back
      typed = true;
      if (answers) t.screen.Update();
    });
    if (!answers) t.caller.Take();  // a terminal that never sees the question
  } else {
    t.caller.Write("1\r");
  }
  s.WaitSeconds = double(t.m.Now() - start) / 1e6;
  s.Answer = t.page.Answer();
  s.Utf8 = t.page.Utf8();
  size_t mark = t.screen.Fed().size();
  t.Begin();
  s.Board = sim::ScreenDump();
  t.Send("x");
  t.Send("0\r");
  EXPECT_TRUE(t.m.Ended());
  t.screen.Update();
  s.Bytes = t.screen.Fed().substr(mark);
  return s;
}

TEST(AskingTheCallersTerminal, EachAnswerGivesItsCodePageAndAsWithoutTheQuestion) {
  const Seen plain = RunCall(sim::Charset::Cp437, false, false);
  ASSERT_NE(plain.Board.find("Press the LETTER"), std::string::npos) << plain.Board;

  struct Case {
    const char* What;
    sim::Charset Terminal;
    bool Answers;
    lines::TerminalAnswer Answer;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", sim::Charset::Utf8, true, lines::TerminalAnswer::Utf8},
      {"a code page 437 terminal", sim::Charset::Cp437, true, lines::TerminalAnswer::Cp437},
      {"a terminal that never answers", sim::Charset::Cp437, false, lines::TerminalAnswer::None},
  };
  for (const Case& c : cases) {
    const Seen s = RunCall(c.Terminal, true, c.Answers);
    EXPECT_EQ(s.Answer, c.Answer) << c.What;
    EXPECT_EQ(s.Utf8, c.Answer == lines::TerminalAnswer::Utf8) << c.What;
    // The program's first key read saw "1\r" and nothing of the reply: grid 1, as without it.
    EXPECT_EQ(s.Board, plain.Board) << c.What;
    if (c.Answer == lines::TerminalAnswer::Utf8) {
      EXPECT_NE(s.Bytes, plain.Bytes) << c.What;  // the same screens, in UTF-8
      EXPECT_NE(s.Bytes.find("╔"), std::string::npos) << c.What;
    } else {
      EXPECT_EQ(s.Bytes, plain.Bytes) << c.What;  // byte for byte
    }
    if (c.Answers) EXPECT_LT(s.WaitSeconds, 0.2) << c.What;  // an answer starts the call at once
    else {
      EXPECT_GE(s.WaitSeconds, 1.5) << c.What;
      EXPECT_LT(s.WaitSeconds, 1.6) << c.What;
    }
  }
}

TEST(AskingTheCallersTerminal, FromTheFirstByteTheScreenIsAsWithoutTheQuestion) {
  // The question's drawing is erased: the UTF-8 terminal shows what a ",utf8" call shows.
  struct Without : Utf8Call {
    void TestBody() override {}
  } without;
  without.Prepare();
  without.Begin();
  const std::string expected = without.screen.Dump();
  Asked with(sim::Charset::Utf8);
  with.Prepare();
  with.OpenAsking();
  with.Begin();
  EXPECT_EQ(with.screen.Dump(), expected);
  EXPECT_EQ(with.Compare(), "");
}

TEST(AskingTheCallersTerminal, AReplyAfterTheWaitNeverReachesTheProgram) {
  Asked t(sim::Charset::Cp437);
  t.Prepare();
  ASSERT_TRUE(sim::OpenLineBeforeStart(t.m, t.page, &t.page));
  EXPECT_EQ(t.page.Answer(), lines::TerminalAnswer::None);
  t.caller.Take();  // the question, which this terminal does not answer
  t.Begin();
  ASSERT_TRUE(t.CallerSees("Your Choice"));
  // The reply comes in pieces while the menu waits: nothing of it is typed into the menu.
  auto rows = [] {
    std::string s;
    for (int r = 1; r <= 24; ++r) s += sim::ScreenLine(r) + "\n";
    return s;
  };
  const std::string menu = rows();
  t.caller.Write("\x1b[1;");
  t.Advance(0.01);
  t.Send("2R");
  t.Advance(1);
  EXPECT_EQ(rows(), menu);
  t.Send("1\r");
  EXPECT_TRUE(t.SysopSees("Grid  : 1")) << sim::ScreenDump();
}

TEST(AskingTheCallersTerminal, TheCallsTimeDoesNotRunDuringTheQuestion) {
  Asked t(sim::Charset::Cp437);
  t.Prepare();
  ASSERT_TRUE(sim::OpenLineBeforeStart(t.m, t.page, &t.page));  // 1.5 s without an answer
  t.Begin();
  EXPECT_EQ(CodePageCall::StatusClock(), "60:00");
}

// A listening endpoint's caller who comes 20 s after the start finds the whole time limit.
TEST_F(RemoteCall, ACallerWhoComesLateHasTheWholeTimeLimit) {
  Prepare();
  caller.SetCarrier(false);
  const int64_t start = m.Now();
  ASSERT_TRUE(sim::OpenLineBeforeStart(m, caller, nullptr, [&] {
    if (m.Now() - start >= 20000000) caller.SetCarrier(true);
  }));
  EXPECT_GE(m.Now() - start, 20000000);
  Begin();
  EXPECT_TRUE(CallerSees("Your Choice"));
  EXPECT_EQ(CodePageCall::StatusClock(), "60:00");
}

}  // namespace
