/*
 * Exercises reading whole lines from an open port, asking whether one is waiting, and the timed
 * waits for a byte or a line. Untimed tests let the caller's bytes arrive and then call directly.
 * Timed ones put the call in ProgramBody, start it on the simulated machine, and advance the clock
 * between the caller's writes. A read is judged by the text it hands back, by PortError and often
 * by the bytes it leaves for the next read.
 */
#include "tests/serial/serial_fixture.h"

using door::CloseAllPorts;
using door::ErrAborted;
using door::ErrArgument;
using door::ErrIncompleteLine;
using door::ErrLineTooLong;
using door::ErrNoData;
using door::ErrNoOwnBuffer;
using door::ErrParity;
using door::ErrTimedOut;
using door::OptFoldCase;
using door::PortError;
using door::PortHandle;
using door::PortLine;
using door::TerminatorSet;
using door::TickTimer;

namespace {

struct PortLines : SerialTest {
  void SetUp() override {
    SerialTest::SetUp();
    Open();
  }
  void Arrive(std::string_view bytes, uint8_t errors = 0) {
    caller.Write(bytes, errors);
    Settle();
  }
  // An empty string gives a set without terminators, so that only the length can end a line.
  static TerminatorSet Set(std::string_view chars) {
    TerminatorSet s;
    for (unsigned char c : chars) s.Add(c);
    return s;
  }
  uint32_t Ticks() { return pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter); }
};

TEST_F(PortLines, ReceiveLine) {
  struct Case {
    const char* name;
    // With 0x0001 clear, a line is taken only once it is all there, and otherwise nothing is
    // removed; with it set, whatever has come is taken. 0x0002 keeps the terminator in the line,
    // and 0x0008 matches terminator letters in either case.
    uint16_t options;
    std::string input;
    // Zero sets no length, but a line still stops at 255 characters: of 300 sent, 45 stay behind.
    // A terminator counts towards the length, so "a\rb" with 2 gives "a" and leaves "b", while
    // "ab\r" with 2 gives "ab" and leaves the "\r".
    uint8_t max;
    std::string terminators;
    std::string line;
    uint16_t error;
    std::string left;
  };
  const std::string longInput(300, 'x');
  const Case cases[] = {
      {"neither a length nor terminators", 0x0001, "abc", 0, "", "", ErrArgument, "abc"},
      {"no line waiting, checked first", 0x0000, "abc", 0, "\r", "", ErrNoData, "abc"},
      {"no line waiting, not checked", 0x0001, "abc", 0, "\r", "abc", ErrIncompleteLine, ""},
      {"nothing at all", 0x0001, "", 0, "\r", "", ErrNoData, ""},
      {"a line", 0x0000, "hello\rworld", 0, "\r", "hello", 0, "world"},
      {"a line keeping its terminator", 0x0002, "hello\rworld", 0, "\r", "hello\r", 0, "world"},
      {"ended by the length", 0x0000, "abcdef", 3, "\r", "abc", 0, "def"},
      {"the length's last character is kept", 0x0000, "ab\r", 2, "\r", "ab", 0, "\r"},
      {"a terminator at the length is dropped", 0x0000, "a\rb", 2, "\r", "a", 0, "b"},
      {"a length and no terminators", 0x0000, "abcdef", 4, "", "abcd", 0, "ef"},
      {"length checked first: not all there", 0x0000, "abc", 4, "", "", ErrNoData, "abc"},
      {"no end within 255", 0x0001, longInput, 0, "\r", std::string(255, 'x'), ErrLineTooLong,
       std::string(45, 'x')},
      {"either case of a terminator letter", 0x0008, "xxGyy", 0, "g", "xx", 0, "yy"},
      {"letters match only as given without folding", 0x0001, "xxGyy", 0, "g", "xxGyy",
       ErrIncompleteLine, ""},
      {"two terminators", 0x0000, "ab\ncd\r", 0, "\r\n", "ab", 0, "cd\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlushInput(port);
    Arrive(c.input);
    port->Options = c.options;
    // Old text shows that a failing call empties the line too, as the ErrArgument case expects.
    PortLine line = "junk";
    ReceiveLine(port, line, c.max, Set(c.terminators));
    EXPECT_EQ(line.Str(), c.line);
    EXPECT_EQ(PortError, c.error);
    EXPECT_EQ(Drain(), c.left);
  }
}

// The error sent with "c" is reported once, by the read that takes "a". The second call goes on
// from "b", passes "c" without an error and ends at the "\r".
TEST_F(PortLines, ALineErrorStopsTheLineButKeepsItsByte) {
  Arrive("ab");
  Arrive("c", pc::LineParityError);
  Arrive("d\r");
  port->Options = 0;
  PortLine line;
  ReceiveLine(port, line, 0, Set("\r"));
  EXPECT_EQ(PortError, ErrParity);
  EXPECT_EQ(line.Str(), "a");  // the report comes with the oldest byte, which stays in the line
  ReceiveLine(port, line, 0, Set("\r"));
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(line.Str(), "bcd");
}

TEST_F(PortLines, LineWaiting) {
  Arrive("abc\rdef");
  EXPECT_TRUE(LineWaiting(port, 0, Set("\r")));
  // Seven bytes are waiting, the "\r" among them, so a length of 7 is met and 8 is not.
  EXPECT_TRUE(LineWaiting(port, 7, Set("")));
  EXPECT_FALSE(LineWaiting(port, 8, Set("")));
  EXPECT_FALSE(LineWaiting(port, 0, Set("z")));
  port->Options |= OptFoldCase;
  EXPECT_TRUE(LineWaiting(port, 0, Set("D")));
  port->OwnRxBuffer = false;
  EXPECT_FALSE(LineWaiting(port, 0, Set("\r")));
  EXPECT_EQ(PortError, ErrNoOwnBuffer);
  // Asking takes nothing out, so the count is still 7.
  EXPECT_EQ(InputCount(port), 7);
}

TEST_F(PortLines, ReceiveByteTimedWithAByteWaiting) {
  Arrive("q");
  uint8_t b = 0;
  // Zero ticks still fetch a byte that is already there.
  ReceiveByteTimed(port, b, 0);
  EXPECT_EQ(b, 'q');
  EXPECT_EQ(PortError, 0);
}

TEST_F(PortLines, ReceiveByteTimedRunsOutOnTheNextTick) {
  uint8_t b = 0;
  uint32_t before = 0, after = 0;
  // The wait has to run as the machine's program, because the tick count it watches moves only as
  // the machine is advanced.
  ProgramBody = [&] {
    before = Ticks();
    ReceiveByteTimed(port, b, 0);
    after = Ticks();
  };
  machine.Start(RunBody);
  machine.Advance(1);
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(PortError, ErrTimedOut);
  EXPECT_EQ(after, before + 1);
}

TEST_F(PortLines, ReceiveByteTimedTakesALateByte) {
  uint8_t b = 0;
  ProgramBody = [&] { ReceiveByteTimed(port, b, 18); };
  machine.Start(RunBody);
  EXPECT_FALSE(machine.Ended());
  machine.Advance(0.5);
  EXPECT_FALSE(machine.Ended());
  caller.Write("L");
  machine.RunUntilIdle();
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(b, 'L');
  EXPECT_EQ(PortError, 0);
}

TEST_F(PortLines, AnAbortCheckEndsTheWait) {
  static int polls;
  polls = 0;
  // True from the fourth poll on, so each wait goes round a few times before it is aborted. The
  // counter is static because a lambda without captures can still reach it.
  port->AbortCheck = [] { return ++polls > 3; };
  uint8_t b = 0;
  PortLine line;
  uint16_t byteError = 0;
  ProgramBody = [&] {
    ReceiveByteTimed(port, b, 100);
    byteError = PortError;
    // Without this the count would stand at 4 and the line call would abort on its first poll.
    polls = 0;
    port->Options = 0;
    ReceiveLineTimed(port, line, 10, Set(""), 100);
  };
  machine.Start(RunBody);
  // The clock was never advanced, so the checks ended both waits and not the 100 ticks.
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(byteError, ErrAborted);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(PortError, ErrAborted);
}

TEST_F(PortLines, ReceiveLineTimed) {
  struct Case {
    const char* name;
    uint16_t options;
    std::string early, late;  // bytes there at the start, bytes arriving while it waits
    uint8_t max;
    std::string terminators;
    std::string line;
    // ErrTimedOut can come with a good line: the 14 characters of the reply fall short of 25 and
    // there is no terminator, so only the time ends the read.
    uint16_t error;
    std::string left;
  };
  const Case cases[] = {
      {"a whole line in time", 0x0000, "abc", "de\rx", 0, "\r", "abcde", 0, "x"},
      {"runs out with half a line", 0x0001, "ab", "c", 0, "\r", "abc", ErrTimedOut, ""},
      {"runs out, nothing taken when lines are checked", 0x0000, "ab", "c", 0, "\r", "", ErrTimedOut,
       "abc"},
      {"a reply of up to 25 characters", 0x0077, "RIPSCRIP015400", "", 25, "", "RIPSCRIP015400",
       ErrTimedOut, ""},
      {"the length reached", 0x0001, "", "0123456789", 5, "", "01234", 0, "56789"},
      {"nothing comes", 0x0001, "", "", 0, "\r", "", ErrTimedOut, ""},
  };
  CloseAllPorts();  // each case builds its own machine
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    sim::Caller line;
    PortHandle p = OpenOnOwnMachine(m, 1, &line);
    ASSERT_EQ(PortError, 0);
    p->Options = c.options;
    line.Write(c.early);
    PortLine got;
    std::string left;
    uint16_t error = 0;
    ProgramBody = [&] {
      // At about 18.2 ticks a second, 36 ticks are about two seconds, which leaves room for the
      // late bytes.
      ReceiveLineTimed(p, got, c.max, Set(c.terminators), 36);
      error = PortError;
      TickTimer t;  // what is left, a little later
      // Bytes sent behind the line may still be on their way when the call returns, such as
      // "56789" after the length of 5 is reached; two ticks let them come in before the rest is
      // collected.
      StartTimerTicks(t, 2);
      while (!TimerExpired(t)) {
      }
      uint8_t b;
      while (ReceiveReady(p)) {
        ReceiveByte(p, b);
        left += char(b);
      }
    };
    m.Start(RunBody);
    m.Advance(1);
    line.Write(c.late);
    m.Advance(5);
    ASSERT_TRUE(m.Ended());
    EXPECT_EQ(got.Str(), c.line);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(left, c.left);
    // Closed while this case's machine still exists, since it goes away at the end of the loop
    // body.
    CloseAllPorts();
  }
}

TEST_F(PortLines, ReceiveLineTimedByteByByteWithoutAnOwnBuffer) {
  port->OwnRxBuffer = false;
  // The check for a whole line does not hold bytes back here: the second call hands over "de" when
  // time runs out, where a port with its own buffer would keep them.
  port->Options = 0;
  PortLine got, second;
  uint16_t firstError = 0;
  ProgramBody = [&] {
    ReceiveLineTimed(port, got, 0, Set("\r"), 18);
    firstError = PortError;
    ReceiveLineTimed(port, second, 0, Set("\r"), 18);
  };
  machine.Start(RunBody);
  caller.Write("ab");
  machine.Advance(0.5);  // each byte gets the full time
  caller.Write("c\rde");
  machine.Advance(3);
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(got.Str(), "abc");
  EXPECT_EQ(firstError, 0);
  EXPECT_EQ(second.Str(), "de");
  EXPECT_EQ(PortError, ErrTimedOut);
}

}  // namespace
