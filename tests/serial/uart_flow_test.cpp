/*
 * Exercises flow control in both directions: holding back the caller when the receive buffer
 * fills, and holding back the port's own output when the caller asks. Incoming bytes raise the
 * fill level and can start a hold in the interrupt handler; reading or flushing lowers it and ends
 * the hold on the main line. Both levels are strict: a hold starts with the byte that finds the
 * stop level already waiting, and ends when fewer than the resume level remain. The state calls
 * give 0 for off, 1 for on, 2 for output held, 3 for input held and 4 for both.
 */
#include "tests/serial/serial_fixture.h"

using door::CloseAllPorts;
using door::ErrArgument;
using door::ErrFlowThresholds;
using door::FlowDsrLow;
using door::FlowRxDtr;
using door::FlowRxRts;
using door::FlowTxCts;
using door::FlowTxDsr;
using door::PortError;

namespace {

struct UartFlow : SerialTest {
  void SetUp() override {
    SerialTest::SetUp();
    Open();
  }
  // Settling is included, so the handler has taken in all the bytes and reacted to them on return.
  void Send(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('a' + i % 26);
    caller.Write(s);
    Settle();
  }
  // Nothing settles here: a rise of DTR, or an XON on a line that is free, has to come from the
  // reads themselves.
  void Read(size_t n) {
    uint8_t b;
    for (size_t i = 0; i < n; ++i) ReceiveByte(port, b);
  }
};

TEST_F(UartFlow, ObeyedXonAndXoffAreNeverStored) {
  SetSoftwareFlow(port, true, 0, 0, FlowRxRts);  // bit 1: obey the remote
  ASSERT_EQ(PortError, 0);
  // The string is split because a hex escape runs on over every hex digit: "\x13b" would be read
  // as one character.
  caller.Write("a\x13" "b\x11" "c\x13");
  Settle();
  EXPECT_EQ(Drain(), "abc");
  // The last 13h arrived after the 11h had ended the first hold, so the port is held again and the
  // two bytes below stay queued.
  EXPECT_TRUE(port->TxHeldByXoff);
  EXPECT_EQ(SoftwareFlowState(port), 2);
  TransmitByte(port, 'x');
  TransmitByte(port, 'y');
  Settle();
  EXPECT_EQ(caller.Take(), "");
  caller.Write("\x11");
  Settle();
  EXPECT_EQ(caller.Take(), "xy");
  EXPECT_EQ(SoftwareFlowState(port), 1);
  EXPECT_EQ(Drain(), "");
}

TEST_F(UartFlow, WithoutObeyingTheyAreData) {
  caller.Write("a\x13" "b\x11");
  Settle();
  EXPECT_EQ(Drain(), "a\x13" "b\x11");
}

TEST_F(UartFlow, SetFlowCharsReleasesAHoldAndChangesTheCharacters) {
  SetSoftwareFlow(port, true, 0, 0, FlowRxRts);
  caller.Write("\x13");
  Settle();
  TransmitByte(port, 'x');
  Settle();
  EXPECT_EQ(caller.Take(), "");
  // The XON the caller would send for the earlier XOFF is about to lose its meaning, so the change
  // itself must end the hold or 'x' would never go out.
  SetFlowChars(port, 'G', 'S', true);
  Settle();
  EXPECT_EQ(caller.Take(), "x");
  // The old pair, 13h and 11h, is now ordinary data and is stored; only 'S' is taken out, and it
  // starts a hold.
  caller.Write("\x13S\x11");
  Settle();
  EXPECT_EQ(Drain(), "\x13\x11");
  EXPECT_TRUE(port->TxHeldByXoff);
  SetFlowChars(port, 'Q', 'Q', false);  // the same character twice changes nothing
  EXPECT_EQ(port->XonChar, 'G');
  caller.Write("G");
  Settle();
  EXPECT_FALSE(port->TxHeldByXoff);
}

TEST_F(UartFlow, XoffIsSentOnceWhenTheBufferFillsAndXonOnceWhenItDrains) {
  SetSoftwareFlow(port, true, 100, 40, FlowRxDtr);  // bit 0: send XOFF/XON
  ASSERT_EQ(PortError, 0);
  Send(100);
  EXPECT_EQ(caller.Take(), "");
  Send(5);  // the 101st byte finds 100 waiting
  EXPECT_EQ(caller.Take(), "\x13");
  EXPECT_EQ(SoftwareFlowState(port), 3);
  Send(5);
  EXPECT_EQ(caller.Take(), "");
  // 110 bytes have arrived; reading 70 leaves exactly 40, and the next read leaves 39, which is
  // below the threshold and sends the XON.
  Read(70);  // 40 left: not below the resume threshold yet
  EXPECT_EQ(caller.Take(), "");
  Read(1);
  EXPECT_EQ(caller.Take(), "\x11");
  Read(20);
  EXPECT_EQ(caller.Take(), "");
}

TEST_F(UartFlow, DtrDropsOnceAtTheStopThresholdAndRisesOnceBelowResume) {
  SetHardwareFlow(port, true, 3000, 1000, FlowRxDtr);
  ASSERT_EQ(PortError, 0);
  EXPECT_EQ(HardwareFlowState(port), 1);
  // Opening the port may already have moved DTR, so changes are counted from here.
  int drops = caller.DtrDrops(), raises = caller.DtrRaises();
  Send(3000);
  EXPECT_TRUE(caller.Dtr());
  Send(1);  // the 3001st
  EXPECT_FALSE(caller.Dtr());
  EXPECT_EQ(caller.DtrDrops(), drops + 1);
  EXPECT_EQ(HardwareFlowState(port), 3);
  Send(50);
  EXPECT_EQ(caller.DtrDrops(), drops + 1);
  // 3000 + 1 + 50 bytes are waiting, so reading 2051 leaves exactly 1000.
  Read(3051 - 1000);
  EXPECT_FALSE(caller.Dtr());  // 1000 left: not below
  Read(1);
  EXPECT_TRUE(caller.Dtr());
  EXPECT_EQ(caller.DtrRaises(), raises + 1);
  Read(500);
  EXPECT_EQ(caller.DtrRaises(), raises + 1);
  EXPECT_TRUE(caller.Rts());
  EXPECT_EQ(HardwareFlowState(port), 1);
}

TEST_F(UartFlow, RtsFlowAndFlushEndingTheHold) {
  SetHardwareFlow(port, true, 20, 10, FlowRxRts);
  Send(25);
  EXPECT_FALSE(caller.Rts());
  EXPECT_TRUE(caller.Dtr());
  // An empty buffer is below any resume level. Flushing must end the hold itself, as there are no
  // bytes left whose reading could do it.
  FlushInput(port);
  EXPECT_TRUE(caller.Rts());
  EXPECT_FALSE(port->RxHeld);
}

TEST_F(UartFlow, FlushEndsAnXoffWithXon) {
  SetSoftwareFlow(port, true, 10, 10, FlowRxDtr);
  Send(12);
  EXPECT_EQ(caller.Take(), "\x13");
  FlushInput(port);
  Settle();
  EXPECT_EQ(caller.Take(), "\x11");
  EXPECT_FALSE(port->XoffSent);
}

TEST_F(UartFlow, CtsGatesTransmission) {
  SetHardwareFlow(port, true, 0, 0, FlowTxCts);
  ASSERT_EQ(PortError, 0);
  // Settling lets the handler see the change before anything is sent.
  caller.SetCts(false);
  Settle();
  for (char c : std::string("held")) TransmitByte(port, uint8_t(c));
  Settle();
  EXPECT_EQ(caller.Take(), "");
  EXPECT_EQ(HardwareFlowState(port), 2);
  caller.SetCts(true);
  Settle();
  EXPECT_EQ(caller.Take(), "held");
  EXPECT_EQ(HardwareFlowState(port), 1);
  // Dropped in the middle of a stream: the rest waits.
  caller.LimitAccept(3);
  for (char c : std::string("abcdefgh")) TransmitByte(port, uint8_t(c));
  Settle();
  caller.SetCts(false);
  Settle();
  caller.AcceptAll();
  Settle();
  // How many bytes got out before the drop depends on how many the UART already held, so only the
  // bound and the joined text are checked: nothing lost, doubled or out of order.
  std::string first = caller.Take();
  EXPECT_LT(first.size(), 8u);
  caller.SetCts(true);
  Settle();
  EXPECT_EQ(first + caller.Take(), "abcdefgh");
}

// CTS drops, XON comes and CTS rises again, all while a byte waits in the holding register for
// a line that takes nothing: once the line takes it, the rest of the queue follows.
TEST_F(UartFlow, AStopSeenWhileAByteIsInFlightEndsWithIt) {
  for (pc::UartKind kind : {pc::UartKind::Uart16550A, pc::UartKind::Uart8250B}) {
    SCOPED_TRACE(int(kind));
    // The port is closed before its UART is set up anew, because opening is what detects the kind
    // of chip.
    CloseAllPorts();
    pc::ConfigureUart(1, 0x3F8, 4, kind);
    Open();
    SetHardwareFlow(port, true, 0, 0, FlowTxCts);
    SetSoftwareFlow(port, true, 0, 0, FlowRxRts);
    caller.LimitAccept(0);
    TransmitByte(port, 'a');
    TransmitByte(port, 'b');
    caller.SetCts(false);
    Settle();
    caller.Write("\x11");
    Settle();
    caller.SetCts(true);
    Settle();
    caller.AcceptAll();
    Settle();
    EXPECT_EQ(caller.Take(), "ab");
    EXPECT_EQ(port->OutCount, 0);
  }
}

// The line takes nothing while an XOFF (in the handler) and then an XON (on the main line) come
// due: neither waits for the transmitter; each goes out first once the line takes bytes again.
TEST_F(UartFlow, ALineThatTakesNothingHoldsNeitherTheHandlerNorTheMainLine) {
  SetSoftwareFlow(port, true, 20, 10, FlowRxDtr);
  caller.LimitAccept(0);
  for (char c : std::string("abc")) TransmitByte(port, uint8_t(c));  // a in the holding register
  Send(22);  // the 21st byte finds 20 waiting
  EXPECT_EQ(caller.Take(), "");
  EXPECT_EQ(port->InCount, 22);
  EXPECT_EQ(SoftwareFlowState(port), 3);
  caller.AcceptAll();
  Settle();
  // The XOFF passes 'b' and 'c' in the queue but not 'a', which was already in the holding
  // register.
  EXPECT_EQ(caller.Take(), "a\x13" "bc");
  caller.LimitAccept(0);
  TransmitByte(port, 'd');
  Read(13);  // 9 left, below 10
  EXPECT_EQ(caller.Take(), "");
  // The hold is over as soon as the level is passed, although the XON is still waiting behind 'd'.
  EXPECT_EQ(SoftwareFlowState(port), 1);
  caller.AcceptAll();
  Settle();
  EXPECT_EQ(caller.Take(), "d\x11");
  EXPECT_EQ(port->OutCount, 0);
  EXPECT_EQ(pc::UartAt(1).BytesLost, 0u);
}

// The hold ends while its XOFF still waits for the transmitter: the XOFF is taken back and no XON
// follows; the next hold sends its XOFF as usual.
TEST_F(UartFlow, AHoldEndedBeforeItsXoffWentSendsNeither) {
  struct Case {
    const char* name;
    void (*end)(UartFlow&);
  };
  const Case cases[] = {
      {"read below the resume level", [](UartFlow& t) { t.Read(13); }},
      {"receive buffer flushed", [](UartFlow& t) { FlushInput(t.port); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllPorts();
    Open();
    SetSoftwareFlow(port, true, 20, 10, FlowRxDtr);
    caller.LimitAccept(0);
    TransmitByte(port, 'a');
    Send(22);
    c.end(*this);
    caller.AcceptAll();
    Settle();
    EXPECT_EQ(caller.Take(), "a");
    EXPECT_EQ(SoftwareFlowState(port), 1);
    // One case leaves 9 bytes and the other none. Emptying the buffer makes both start level, so
    // that the 21st byte sent next is the one that finds 20 waiting.
    Read(InputCount(port));
    Send(21);
    EXPECT_EQ(caller.Take(), "\x13");
  }
}

TEST_F(UartFlow, DsrAllowingWhenLow) {
  // FlowDsrLow turns the sense round: DSR high, as the caller has it at first, now stops the
  // output.
  SetHardwareFlow(port, true, 0, 0, FlowTxDsr | FlowDsrLow);
  TransmitByte(port, 'a');
  Settle();
  EXPECT_EQ(caller.Take(), "");
  caller.SetDsr(false);
  Settle();
  EXPECT_EQ(caller.Take(), "a");
}

TEST_F(UartFlow, ArgumentsAreChecked) {
  struct Case {
    bool hardware;
    uint16_t stop, resume, options;
    uint16_t error;
  };
  // With a receive line chosen, stop may be at most the buffer's 4096, resume may not exceed stop,
  // and 9 is too low. Levels are not checked when only the sending side is controlled, as with 5
  // and 5 for FlowTxCts. Hardware flow with no line named at all is an argument error.
  const Case cases[] = {
      {true, 3000, 1000, 0, ErrArgument},       {true, 9, 9, FlowRxDtr, ErrFlowThresholds},
      {true, 4097, 100, FlowRxRts, ErrFlowThresholds}, {true, 100, 101, FlowRxDtr, ErrFlowThresholds},
      {true, 5, 5, FlowTxCts, 0},               {true, 4096, 10, FlowRxDtr, 0},
      {false, 9, 9, FlowRxDtr, ErrFlowThresholds}, {false, 50, 60, FlowRxDtr, ErrFlowThresholds},
      {false, 0, 0, FlowRxRts, 0},              {false, 4096, 4096, 0x03, 0},
  };
  for (const Case& c : cases) {
    if (c.hardware)
      SetHardwareFlow(port, true, c.stop, c.resume, c.options);
    else
      SetSoftwareFlow(port, true, c.stop, c.resume, c.options);
    EXPECT_EQ(PortError, c.error) << c.hardware << " " << c.stop << " " << c.resume;
  }
  SetHardwareFlow(port, false, 0, 0, 0);
  SetSoftwareFlow(port, false, 0, 0, 0);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(HardwareFlowState(port), 0);
  EXPECT_EQ(SoftwareFlowState(port), 0);
}

TEST_F(UartFlow, StateCodes) {
  struct Case {
    uint8_t rxLines, mask;
    bool rxHeld;
    uint8_t txBlock;
    uint8_t hard;
    bool xoffSent, held;
    uint8_t soft;
  };
  // Hardware state counts the held and blocked flags only if a receive line or a mask is set: the
  // first row has both flags up and still gives 0, while the second, with a line chosen, gives 4.
  const Case cases[] = {
      {0, 0, true, 1, 0, true, true, 4},  {1, 0, true, 1, 4, true, false, 3},
      {0, 0x10, false, 1, 2, false, true, 2}, {2, 0, true, 0, 3, false, false, 1},
      {1, 0x20, false, 0, 1, false, false, 1},
  };
  // Software flow stays on for the whole table, so its state is at least 1 in each row.
  SetSoftwareFlow(port, true, 0, 0, FlowRxRts);
  for (const Case& c : cases) {
    // The fields are written directly to reach combinations that would be hard to bring about over
    // the line.
    port->RxFlowLines = c.rxLines;
    port->CtsDsrMask = c.mask;
    port->RxHeld = c.rxHeld;
    port->TxBlock = c.txBlock;
    port->XoffSent = c.xoffSent;
    port->TxHeldByXoff = c.held;
    EXPECT_EQ(HardwareFlowState(port), c.hard);
    EXPECT_EQ(SoftwareFlowState(port), c.soft);
  }
}

}  // namespace
