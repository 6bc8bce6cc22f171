/*
 * Runs the UART driver on a simulated machine with a scripted caller at the far end, and compares
 * three views of each step: the port record, the chip's registers and what the caller saw. Most
 * tests open a port, queue bytes on one side, let Settle run the devices and interrupts, and then
 * look at the other side. PortError is checked right after the call it belongs to, since a later
 * successful call sets it back to 0. Tests whose callers or machines are local variables close
 * their ports before those go out of scope; the fixture's teardown closes what is left.
 */
#include "tests/serial/serial_fixture.h"

using door::BindReplyByteHookToNull;
using door::BiosTransmitByte;
using door::CloseAllPorts;
using door::ComBaseTable;
using door::ComVectorTable;
using door::DefaultPortOptions;
using door::Driver;
using door::EmptyPortTable;
using door::ErrBufferFull;
using door::ErrBufferSize;
using door::ErrFraming;
using door::ErrNoData;
using door::ErrNoDataPlain;
using door::ErrNoMemory;
using door::ErrNoSlot;
using door::ErrNoUart;
using door::ErrOverrun;
using door::ErrParity;
using door::ErrSpeedRange;
using door::FlowRxDtr;
using door::IerIdle;
using door::InstallNullDriver;
using door::IrqEntries;
using door::IrqEntryInUse;
using door::NullTransmitByte;
using door::OptDropDtrOnClose;
using door::OptPrivate;
using door::OptRestoreOnClose;
using door::ParityEven;
using door::ParityMark;
using door::ParityNone;
using door::ParityOdd;
using door::ParitySpace;
using door::PortDriverSlots;
using door::PortError;
using door::PortHandle;
using door::PortLayerStartup;
using door::PortTable;
using door::ReplyByteHook;
using door::UartRaisePortError;
using door::UartSetComResources;
using door::UartSlots;

namespace {

using UartDriver = SerialTest;

TEST_F(UartDriver, OpenTakesTheLineAsItRunsAndInstallsItsEntry) {
  // Line control 1Ah is 7 data bits (10b), one stop bit, and parity enabled (08h) and even (10h).
  // No line parameters are set here, so the values in the record can only have come from the
  // UART's registers.
  caller.SetInitialFormat(2400, 0x1A);
  pc::FarPtr before = pc::GetIntVec(0x0C);
  Open();
  EXPECT_EQ(port->BaseAddress, 0x3F8);
  EXPECT_EQ(port->Speed, 2400);
  EXPECT_EQ(port->DataBits, 7);
  EXPECT_EQ(port->Parity, ParityEven);
  EXPECT_EQ(port->StopBits, 1);
  EXPECT_EQ(port->Options, DefaultPortOptions);
  // Table slots count from 1, so the first port opened is in slot 1 although its COM index is 0.
  EXPECT_EQ(port->TableSlot, 1);
  EXPECT_EQ(PortTable[1], port);
  EXPECT_EQ(port->Snapshot.Vector, before);
  EXPECT_EQ(pc::GetIntVec(0x0C), IrqEntries[1]);
  EXPECT_EQ(pc::PortIn(0x21) & 0x10, 0);   // IRQ 4 unmasked
  EXPECT_EQ(pc::PortIn(0x3F9), IerIdle);
  // Bit 08h is OUT2, which on a PC connects the UART's interrupt output to the interrupt
  // controller; without it no interrupt would arrive, whatever the enable register says.
  EXPECT_EQ(pc::PortIn(0x3FC) & 0x08, 0x08);
  EXPECT_TRUE(port->TxIdle);
  EXPECT_FALSE(port->Is8250B);
}

TEST_F(UartDriver, OpenFailures) {
  size_t heap = pc::MemAvail();
  struct Case {
    const char* name;
    uint8_t index;
    uint16_t in, out;
    long failAllocation;
    uint16_t error;
  };
  // The allocation number picks the step that fails: 1 is the record, 2 the receive buffer, 3 the
  // transmit buffer, and 0 lets all succeed. A size of 9 is one below the smallest accepted, as
  // other tests open with 10.
  const Case cases[] = {
      {"receive buffer too small", 0, 9, 4096, 0, ErrBufferSize},
      {"transmit buffer too large", 0, 4096, 65522, 0, ErrBufferSize},
      {"no memory for the record", 0, 4096, 4096, 1, ErrNoMemory},
      {"no memory for the receive buffer", 0, 4096, 4096, 2, ErrNoMemory},
      {"no memory for the transmit buffer", 0, 4096, 4096, 3, ErrNoMemory},
      {"no UART at COM2", 1, 4096, 4096, 0, ErrNoUart},
      {"an index beyond the tables", 9, 4096, 4096, 0, ErrNoUart},
  };
  for (const Case& c : cases) {
    pc::FailAllocationAt = c.failAllocation;
    // The handle starts out non-null, so finding null afterwards proves that the failed open wrote
    // it.
    PortHandle h = reinterpret_cast<PortHandle>(&heap);
    OpenPlain(h, c.index, c.in, c.out);
    EXPECT_EQ(PortError, c.error) << c.name;
    EXPECT_EQ(h, nullptr) << c.name;
    // A failure at the second or third allocation must give back what the earlier ones took.
    EXPECT_EQ(pc::MemAvail(), heap) << c.name;
    EXPECT_EQ(PortTable[1], nullptr) << c.name;
  }
}

// There are eight slots for ports, whatever COM line they use. The ninth open names COM1, whose
// UART is there and already in use, so it is the missing slot that refuses it. Once ports[4] is
// closed the same call succeeds and gets the slot set free, number 5.
TEST_F(UartDriver, TheNinthUartPortFindsNoSlot) {
  sim::Caller callers[8];
  for (int com = 1; com <= 8; ++com) machine.Wire(com, &callers[com - 1]);
  PortHandle ports[8];
  for (uint8_t i = 0; i < 8; ++i) {
    OpenPlain(ports[i], i, 100, 100);
    ASSERT_EQ(PortError, 0) << int(i);
    EXPECT_EQ(ports[i]->IrqEntryNo, i + 1);
  }
  size_t heap = pc::MemAvail();
  PortHandle ninth;
  OpenPlain(ninth, 0, 100, 100);
  EXPECT_EQ(PortError, ErrNoSlot);
  EXPECT_EQ(ninth, nullptr);
  EXPECT_EQ(pc::MemAvail(), heap);
  ClosePort(ports[4]);
  OpenPlain(ninth, 0, 100, 100);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(ninth->TableSlot, 5);
  CloseAllPorts();  // while their lines are still there
}

TEST_F(UartDriver, AFullReceiveBufferDropsAndReportsOnce) {
  Open();
  std::string sent;
  // One byte more than the buffer holds. The last one, at index 4096, is the one lost; what was
  // already stored stays.
  for (int i = 0; i < 4097; ++i) sent += char('A' + i % 26);
  caller.Write(sent);
  Settle();
  EXPECT_EQ(port->InCount, 4096);
  EXPECT_EQ(port->OverflowCount, 1);
  uint8_t b;
  // The loss is reported with the next byte read, although that byte is good and is delivered. The
  // report is then used up, so the second read is clean of it.
  ReceiveByte(port, b);
  EXPECT_EQ(b, 'A');
  EXPECT_EQ(PortError, ErrBufferFull);
  ReceiveByte(port, b);
  EXPECT_EQ(b, 'B');
  EXPECT_EQ(PortError, 0);
  // Two bytes are already read, so indexes 2 to 4095 remain: 4094 bytes, without the dropped one.
  EXPECT_EQ(Drain(), sent.substr(2, 4094));
}

TEST_F(UartDriver, LineErrorsAreReportedWithTheOldestByteByPrecedence) {
  struct Case {
    uint8_t errors;
    uint16_t code;
  };
  // With several errors at once a single code is reported: overrun goes before parity, and parity
  // before framing.
  const Case cases[] = {
      {pc::LineParityError, ErrParity},
      {pc::LineFramingError, ErrFraming},
      {pc::LineOverrun, ErrOverrun},
      {pc::LineParityError | pc::LineFramingError, ErrParity},
      {pc::LineOverrun | pc::LineParityError | pc::LineFramingError, ErrOverrun},
  };
  Open();
  for (const Case& c : cases) {
    caller.Write("AB");
    // Only the third byte arrives with the error, yet the report comes with the read of the first.
    // Errors are kept for the port as a whole and not beside the byte they belong to.
    caller.Write("C", c.errors);
    Settle();
    uint8_t b;
    ReceiveByte(port, b);
    EXPECT_EQ(b, 'A');
    EXPECT_EQ(PortError, c.code) << int(c.errors);
    ReceiveByte(port, b);
    EXPECT_EQ(b, 'B');
    EXPECT_EQ(PortError, 0) << "all three are cleared by one report";
    ReceiveByte(port, b);
    EXPECT_EQ(b, 'C');
    EXPECT_EQ(PortError, 0);
  }
}

TEST_F(UartDriver, NoDataAndPeeking) {
  Open();
  uint8_t b = 0;
  ReceiveByte(port, b);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(PortError, ErrNoDataPlain);
  caller.Write("xyz");
  Settle();
  // Positions for peeking count from 1, the oldest byte. Of three waiting bytes, 3 is the last and
  // 4 is answered like an empty buffer. Peeking takes nothing out, so the count is still 3 at the
  // end.
  PeekByte(port, b, 3);
  EXPECT_EQ(b, 'z');
  EXPECT_EQ(PortError, 0);
  PeekByte(port, b, 4);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(PortError, ErrNoDataPlain);
  EXPECT_EQ(InputCount(port), 3);
}

TEST_F(UartDriver, PeekingCountsOnPastTheEndOfTheRing) {
  Open(0, 10);
  // Eight bytes in and out move the ring's position to 8 of 10. The next six then lie at 8, 9, 0,
  // 1, 2 and 3, so a peek from the third on has to wrap round.
  caller.Write("01234567");
  Settle();
  EXPECT_EQ(Drain(), "01234567");
  caller.Write("abcdef");
  Settle();
  uint8_t b;
  for (uint16_t i = 1; i <= 6; ++i) {
    PeekByte(port, b, i);
    EXPECT_EQ(b, "abcdef"[i - 1]);
  }
  EXPECT_EQ(Drain(), "abcdef");
}

TEST_F(UartDriver, LineParameters) {
  Open();
  struct Case {
    int32_t speed;
    uint16_t divisor;
    uint16_t error;
  };
  // The divisor is 115200 / speed: 2400 gives 48 and 50 gives 2304. The order of the rows matters,
  // since a refused speed must leave the divisor and the recorded speed of the row before it, 2304
  // and 50.
  const Case cases[] = {{115200, 1, 0},    {2400, 48, 0}, {50, 2304, 0},
                        {9, 2304, ErrSpeedRange}, {115201, 2304, ErrSpeedRange}};
  for (const Case& c : cases) {
    SetLineParams(port, c.speed, ParityEven, 7, 2);
    EXPECT_EQ(PortError, c.error) << c.speed;
    const pc::Uart& u = pc::UartAt(1);
    EXPECT_EQ(u.Dlm << 8 | u.Dll, c.divisor) << c.speed;
    EXPECT_EQ(port->Speed, c.error ? 50 : c.speed);
  }
  // 1Eh is 7 data bits (02h), two stop bits (04h) and even parity (18h).
  EXPECT_EQ(pc::PortIn(0x3FB), 0x1E);
  EXPECT_EQ(caller.Speed(), 50u);
  EXPECT_EQ(caller.LineControl(), 0x1E);
  SetLineParams(port, 0, ParityNone, 8, 1);  // 0 keeps the speed
  EXPECT_EQ(caller.Speed(), 50u);
  EXPECT_EQ(caller.LineControl(), 0x03);
}

TEST_F(UartDriver, LineParametersReadBack) {
  Open();
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    int32_t speed;
    uint8_t parity, data, stop;
  };
  // Divisor 0 reads as 115200, and 1047 as 110, the whole part of 115200 / 1047. In the last row
  // 24h has the stick parity bit set but not the enable bit 08h, so the answer is no parity.
  const Case cases[] = {
      {0, 0x1B, 115200, ParityEven, 8, 1}, {12, 0x03, 9600, ParityNone, 8, 1},
      {48, 0x0A, 2400, ParityOdd, 7, 1},   {3, 0x2F, 38400, ParityMark, 8, 2},
      {1, 0x38, 115200, ParitySpace, 5, 1}, {1047, 0x24, 110, ParityNone, 5, 2},
  };
  for (const Case& c : cases) {
    // Bit 80h of line control puts the divisor latch in place of the registers at 3F8h and 3F9h.
    // Writing the row's own value last closes the latch again; until then those two ports do not
    // reach data and interrupt enable.
    pc::PortOut(0x3FB, 0x80);
    pc::PortOut(0x3F8, uint8_t(c.divisor));
    pc::PortOut(0x3F9, uint8_t(c.divisor >> 8));
    pc::PortOut(0x3FB, c.lcr);
    int32_t speed;
    uint8_t parity, data, stop;
    ReadLineParams(port, speed, parity, data, stop, true);
    EXPECT_EQ(speed, c.speed) << int(c.lcr);
    EXPECT_EQ(parity, c.parity) << int(c.lcr);
    EXPECT_EQ(data, c.data) << int(c.lcr);
    EXPECT_EQ(stop, c.stop) << int(c.lcr);
    // Reading the divisor needs the latch opened again, so this shows that it was closed and the
    // line control put back.
    EXPECT_EQ(pc::PortIn(0x3FB), c.lcr);
    // Starting from 0 shows that the call with false fills in the speed too, and gives the one
    // just read from the registers.
    int32_t s2 = 0;
    ReadLineParams(port, s2, parity, data, stop, false);
    EXPECT_EQ(s2, c.speed);
  }
}

TEST_F(UartDriver, ModemLines) {
  Open();
  SetModemLines(port, false, true);
  EXPECT_FALSE(caller.Dtr());
  EXPECT_TRUE(caller.Rts());
  // 0Ah is RTS (02h) and OUT2 (08h). The driver must keep OUT2 set when it changes the modem
  // lines, or its interrupts would stop.
  EXPECT_EQ(pc::PortIn(0x3FC), 0x0A);
  // Both start as the opposite of the expected answer, so a call that wrote nothing would show.
  bool dtr = true, rts = false;
  ReadModemLines(port, dtr, rts);
  EXPECT_FALSE(dtr);
  EXPECT_TRUE(rts);
}

TEST_F(UartDriver, CarrierAndModemStatusFollowTheHandler) {
  Open();
  EXPECT_TRUE(CarrierPresent(port));
  caller.SetCarrier(false);
  Settle();
  EXPECT_FALSE(CarrierPresent(port));
  // 38h is DSR (20h), CTS (10h) and the carrier's change bit (08h); the carrier itself (80h) is
  // gone.
  EXPECT_EQ(port->ModemStatus, 0x38);  // the carrier's change bit kept
  // The call returns the status as it was and then keeps only the bits in the mask: 38h & F0h
  // leaves 30h, which drops the change bit.
  EXPECT_EQ(TakeModemStatus(port, 0xF0), 0x38);
  EXPECT_EQ(port->ModemStatus, 0x30);
  caller.SetCarrier(true);
  Settle();
  EXPECT_TRUE(CarrierPresent(port));
}

TEST_F(UartDriver, TransmitQueuesAndTheHandlerSends) {
  Open();
  for (char c : std::string("hello")) TransmitByte(port, uint8_t(c));
  EXPECT_EQ(PortError, 0);
  Settle();
  EXPECT_EQ(caller.Take(), "hello");
  EXPECT_EQ(port->OutCount, 0);
  EXPECT_TRUE(port->TxIdle);
  // The transmitter-empty interrupt is on only while there is something to send. With the queue
  // empty the handler must have turned it off, so the enable register is back at its idle value.
  EXPECT_FALSE(port->ThreIrqOn);
  EXPECT_EQ(pc::PortIn(0x3F9), IerIdle);
}

TEST_F(UartDriver, KickingAnEmptyQueueSendsNothing) {
  Open();
  KickTransmitter(port);
  Settle();
  EXPECT_EQ(caller.Take(), "");
  EXPECT_EQ(port->OutCount, 0);
  EXPECT_TRUE(port->TxIdle);
  EXPECT_EQ(pc::PortIn(0x3F9), IerIdle);
  // The needless kick must not leave the driver believing that a send is under way, or this byte
  // would wait for an interrupt that never comes.
  TransmitByte(port, 'a');
  Settle();
  EXPECT_EQ(caller.Take(), "a");
}

TEST_F(UartDriver, AFullTransmitBufferRefusesTheByte) {
  Open(0, 10);
  caller.LimitAccept(0);
  // Eleven bytes fit with a buffer of ten: 'a' goes straight to the holding register and 'b' to
  // 'k' are queued. The twelfth, 'z', is refused and never reaches the caller.
  for (int i = 0; i < 11; ++i) {
    EXPECT_TRUE(TransmitReady(port));
    TransmitByte(port, uint8_t('a' + i));
    EXPECT_EQ(PortError, 0) << i;
  }
  // One byte sits in the holding register; ten are queued.
  EXPECT_EQ(port->OutCount, 10);
  EXPECT_FALSE(TransmitReady(port));
  TransmitByte(port, 'z');
  EXPECT_EQ(PortError, ErrBufferFull);
  caller.AcceptAll();
  Settle();
  EXPECT_EQ(caller.Take(), "abcdefghijk");
}

TEST_F(UartDriver, FlushDiscardsQueuedBytes) {
  Open();
  caller.Write("incoming");
  Settle();
  caller.LimitAccept(0);
  for (char c : std::string("outgoing")) TransmitByte(port, uint8_t(c));
  // Each flush clears its own direction only: the output queue is still full of bytes here and is
  // emptied by the second call.
  FlushInput(port);
  EXPECT_EQ(InputCount(port), 0);
  EXPECT_FALSE(ReceiveReady(port));
  FlushOutput(port);
  EXPECT_EQ(port->OutCount, 0);
  caller.AcceptAll();
  Settle();
  EXPECT_EQ(caller.Take(), "o");  // only the byte already in the holding register
}

TEST_F(UartDriver, SendBreakSendsAZeroAndABreakAndRestoresLcr) {
  Open();
  // A value other than the one the line was opened with, so that a restore to some fixed setting
  // would be noticed.
  pc::PortOut(0x3FB, 0x1A);
  SendBreak(port);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(caller.Breaks(), 1);  // the line was held at space, and is no longer
  EXPECT_FALSE(caller.BreakOn());
  EXPECT_EQ(caller.Take(), std::string(1, '\0'));
  EXPECT_EQ(pc::PortIn(0x3FB), 0x1A);
}

// A transmitter that stays busy (the line takes nothing) ends the waits: no break, the
// transmitter reported not ready, the line control as it was.
TEST_F(UartDriver, SendBreakOnALineThatTakesNothingReturns) {
  Open();
  pc::PortOut(0x3FB, 0x1A);
  caller.LimitAccept(0);
  TransmitByte(port, 'a');
  SendBreak(port);
  EXPECT_EQ(PortError, ErrBufferFull);
  EXPECT_EQ(pc::PortIn(0x3FB), 0x1A);
  caller.AcceptAll();
  Settle();
  EXPECT_EQ(caller.Take(), "a");
}

TEST_F(UartDriver, IrqOnTheSecondController) {
  pc::ConfigureUart(1, 0x3F8, 10, pc::UartKind::Uart16550A);
  // With everything masked first, the values read after opening show exactly which bits the driver
  // cleared.
  pc::PortOut(0x21, 0xFF);
  pc::PortOut(0xA1, 0xFF);
  // Only the IRQ is given here. The base stays 3F8h, and the vector follows from the IRQ: the
  // second controller's start at 70h, so IRQ 10 gets 70h + 2 = 72h.
  UartSetComResources(0, 0, 10, 0);
  EXPECT_EQ(ComVectorTable[0], 0x72);
  EXPECT_EQ(ComBaseTable[0], 0x3F8);
  Open();
  EXPECT_EQ(port->Irq, 10);
  EXPECT_EQ(port->Vector, 0x72);
  EXPECT_TRUE(port->Options & OptPrivate);
  EXPECT_EQ(pc::GetIntVec(0x72), IrqEntries[1]);
  // FBh has only bit 2 clear. At A1h that is IRQ 10; at 21h it is IRQ 2, the input through which
  // the second controller reaches the first, and it must be open too.
  EXPECT_EQ(pc::PortIn(0xA1), 0xFB);
  EXPECT_EQ(pc::PortIn(0x21), 0xFB);
  // Counted so that the bytes are known to have come by interrupt.
  unsigned long taken = pc::InterruptsAcknowledged;
  caller.Write("hi");
  Settle();
  EXPECT_GT(pc::InterruptsAcknowledged, taken);
  EXPECT_EQ(Drain(), "hi");
  EXPECT_EQ(pc::Pics[0].Isr, 0);  // the handler ended the interrupt at both controllers
  EXPECT_EQ(pc::Pics[1].Isr, 0);
  PortHandle p = port;
  ClosePort(p);
  EXPECT_EQ(pc::PortIn(0xA1) & 0x04, 0x04);
}

// IRQ 2 comes in on the second controller's input 1, as on an AT; the BIOS passes it on to
// vector 0Ah, where the port's entry is. Every byte comes, and IRQ 3 of another port too.
TEST_F(UartDriver, IrqTwoIsServedThroughTheBios) {
  pc::ConfigureUart(1, 0x3F8, 2, pc::UartKind::Uart16550A);
  UartSetComResources(0, 0, 2, 0);
  EXPECT_EQ(ComVectorTable[0], 0x0A);
  Open();
  EXPECT_FALSE(port->Options & OptPrivate);
  EXPECT_EQ(pc::GetIntVec(0x0A), IrqEntries[1]);
  // The second round arrives only if the first interrupt was ended at both controllers; an
  // in-service bit left behind would block the next one.
  for (const char* text : {"hi", "again"}) {
    caller.Write(text);
    Settle();
    EXPECT_EQ(Drain(), text);
    EXPECT_EQ(pc::Pics[0].Isr, 0);
    EXPECT_EQ(pc::Pics[1].Isr, 0);
  }
  // IRQ 3 ranks below IRQ 2, so it would also be held back by an IRQ 2 that was never ended.
  sim::Caller second;
  machine.Wire(2, &second);
  PortHandle other = nullptr;
  OpenPlain(other, 1, 100, 100);
  ASSERT_EQ(PortError, 0);
  second.Write("3");
  Settle();
  EXPECT_EQ(InputCount(other), 1);
  CloseAllPorts();
}

TEST_F(UartDriver, OpenWithLineSetsTheLineOrReleasesEverything) {
  Open();
  PortHandle first = port;
  ClosePort(first);
  // Memory and vector are noted after one full open and close, so the comparison below covers the
  // failed call alone.
  size_t heap = pc::MemAvail();
  pc::FarPtr vector = pc::GetIntVec(0x0C);
  PortHandle p;
  // The buffers and the UART are fine, so the open itself can succeed and only the speed of 9
  // fails. The caller gets no handle to close, which is why the call must undo the open itself:
  // record, buffers, table slot and vector.
  OpenWithLine(p, 0, 9, ParityNone, 8, 1, 4096, 4096, 0x0051);
  EXPECT_EQ(PortError, ErrSpeedRange);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(pc::MemAvail(), heap);
  EXPECT_EQ(PortTable[1], nullptr);
  EXPECT_EQ(pc::GetIntVec(0x0C), vector);
  OpenWithLine(p, 0, 19200, ParityOdd, 7, 1, 4096, 4096, 0x0051);
  ASSERT_EQ(PortError, 0);
  EXPECT_EQ(caller.Speed(), 19200u);
  EXPECT_EQ(caller.LineControl(), 0x0A);
  EXPECT_EQ(p->Options, 0x0051);
  EXPECT_TRUE(caller.Dtr() && caller.Rts());
  // The options differ from the call before in bit 40h alone: with it DTR and RTS are raised,
  // without it both are low. The handle of the earlier port is overwritten here, so that port is
  // left for the teardown to close.
  OpenWithLine(p, 0, 19200, ParityOdd, 7, 1, 4096, 4096, 0x0011);  // a second port on COM1
  EXPECT_FALSE(caller.Dtr() || caller.Rts());
}

// The port layer started on a machine of its own, COM1 as a BBS left it: its handler in the
// vector and its interrupt enable.
constexpr pc::FarPtr BbsVector = pc::MakeFar(0x1234, 0x5678);
// Enable register and vector are written after the port layer has started and before a port is
// opened, because opening takes the snapshot that closing goes back to. Call it on a fresh
// machine, and keep the line alive until the ports are closed.
void StartAsTheBbsLeftCom1(sim::Machine& m, sim::Caller& line, uint8_t ier) {
  m.Wire(1, &line);
  pc::HeapNonFatal = true;
  InstallNullDriver();
  EmptyPortTable();
  PortLayerStartup();
  pc::PortOut(0x3F9, ier);
  pc::SetIntVec(0x0C, BbsVector);
}

TEST(UartClose, CloseAllPortsLeavesTheUartAsFound) {
  struct Case {
    const char* name;
    bool doorOptions;  // keep DTR, as the door opens its port
  };
  for (const Case& c : {Case{"door options", true}, Case{"default options", false}}) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    sim::Caller line;
    StartAsTheBbsLeftCom1(m, line, 0x00);
    size_t heap = pc::MemAvail();
    PortHandle p;
    OpenPlain(p, 0, 4096, 4096);
    ASSERT_EQ(PortError, 0);
    if (c.doorOptions) {
      SetPortOptions(p, OptRestoreOnClose);
      ClearPortOptions(p, OptDropDtrOnClose);
    }
    SetLineParams(p, 9600, ParityEven, 7, 2);
    SetModemLines(p, true, true);
    // No settling follows, so the port is closed straight after a send, and the enable register
    // must still end up as it was found.
    TransmitByte(p, 'x');
    CloseAllPorts();
    EXPECT_EQ(PortTable[1], nullptr);
    EXPECT_EQ(pc::MemAvail(), heap);
    EXPECT_EQ(pc::GetIntVec(0x0C), BbsVector);
    EXPECT_EQ(pc::PortIn(0x3F9), 0x00);
    // Both restore the registers (the default options include it); only the door's keep DTR.
    EXPECT_EQ(pc::PortIn(0x3FB), 0x03);
    EXPECT_EQ(line.Speed(), 38400u);
    if (c.doorOptions) {
      // 0Bh is DTR, RTS and OUT2. No drop may be counted either, since a modem can hang up on even
      // a short one.
      EXPECT_EQ(pc::PortIn(0x3FC), 0x0B);
      EXPECT_TRUE(line.Dtr());
      EXPECT_EQ(line.DtrDrops(), 0);
    } else {
      EXPECT_EQ(pc::PortIn(0x3FC), 0x00);
      EXPECT_FALSE(line.Dtr());
    }
  }
}

// Closing masks the port's IRQ and puts the vector found at open back, whether or not the
// registers are restored; without OptRestoreOnClose the registers stay as the port set them but
// for OUT2, which is dropped.
TEST(UartClose, TheMaskAndTheVectorWithAndWithoutRestoringTheRegisters) {
  for (bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restoring" : "not restoring");
    sim::Machine m;
    sim::Caller line;
    StartAsTheBbsLeftCom1(m, line, 0x01);
    // A8h has bit 4 clear and bits 3, 5 and 7 set. Closing adds 10h and gives B8h, even though the
    // BBS had the IRQ open.
    pc::PortOut(0x21, 0xA8);  // IRQ 4 open, as the BBS had it
    PortHandle p;
    OpenPlain(p, 0, 4096, 4096);
    ASSERT_EQ(PortError, 0);
    EXPECT_EQ(pc::PortIn(0x21), 0xA8);
    // DTR is kept in both rounds, so what differs below comes from the restore option alone.
    ClearPortOptions(p, restore ? OptDropDtrOnClose : OptDropDtrOnClose | OptRestoreOnClose);
    SetLineParams(p, 9600, ParityEven, 7, 2);
    SetModemLines(p, true, false);
    ClosePort(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pc::GetIntVec(0x0C), BbsVector);
    EXPECT_EQ(pc::PortIn(0x21), 0xB8);  // IRQ 4 masked again, the others as they were
    EXPECT_EQ(pc::PortIn(0x3F9), restore ? 0x01 : 0x00);
    EXPECT_EQ(pc::PortIn(0x3FB), restore ? 0x03 : 0x1E);
    EXPECT_EQ(line.Speed(), restore ? 38400u : 9600u);
    // Without the restore only DTR (01h) is left: the port had set RTS low, and OUT2 is dropped.
    EXPECT_EQ(pc::PortIn(0x3FC), restore ? 0x0B : 0x01);
    EXPECT_TRUE(line.Dtr());
  }
}

TEST_F(UartDriver, TransmitWithoutTheQueue) {
  Open();
  port->BufferedTx = false;
  // The line takes one byte: 'a' passes through, 'b' stays in the holding register, and with no
  // queue behind it 'c' has nowhere to go and is refused at once.
  caller.LimitAccept(1);
  TransmitByte(port, 'a');
  EXPECT_EQ(PortError, 0);
  TransmitByte(port, 'b');
  EXPECT_EQ(PortError, 0);  // the holding register was empty: b waits there
  EXPECT_FALSE(TransmitReady(port));
  TransmitByte(port, 'c');
  EXPECT_EQ(PortError, ErrBufferFull);
  caller.AcceptAll();
  EXPECT_TRUE(TransmitReady(port));
  EXPECT_EQ(caller.Take(), "ab");
}

// A caller that turns down the next offers of bytes, then takes them again.
struct RefusingCaller : sim::Caller {
  // Offers still to be turned down. Answering 0 means no byte was taken, so the UART keeps its
  // byte and offers it again.
  int refuse = 0;
  size_t Send(const uint8_t* bytes, size_t n) override {
    if (refuse > 0) {
      --refuse;
      return 0;
    }
    return sim::Caller::Send(bytes, n);
  }
};

// The handler sends an XOFF just as the main line has found the holding register empty for a
// byte of its own: neither byte overwrites the other.
TEST(UartUnqueued, AByteAndAnXoffFromTheHandlerBothGoOut) {
  sim::Machine m;
  RefusingCaller line;
  PortHandle p = OpenOnOwnMachine(m, 1, &line);
  ASSERT_EQ(PortError, 0);
  p->BufferedTx = false;
  SetSoftwareFlow(p, true, 10, 10, FlowRxDtr);
  // Ten bytes only reach the stop threshold of 10. The XOFF comes due with the next one, which
  // finds ten waiting.
  line.Write("0123456789");
  SettleLines();
  ASSERT_EQ(p->InCount, 10);
  line.Write("k");  // taken in at the next safe point: the XOFF is due
  line.refuse = 1;
  // Devices now run at every chance, so the interrupt for 'k' falls inside TransmitByte. Together
  // with the one refused offer, this has the handler and the main line both wanting the holding
  // register.
  pc::PumpInterval = 1;
  TransmitByte(p, 'x');
  EXPECT_EQ(PortError, 0);
  SettleLines();
  EXPECT_EQ(line.Take(), "x\x13");
  EXPECT_EQ(pc::UartAt(1).BytesLost, 0u);
  CloseAllPorts();
}

TEST_F(UartDriver, PlainCodesAndTheErrorHook) {
  Open();
  // Static, because a lambda that captures anything cannot be stored as a plain function pointer.
  static uint16_t hooked;
  port->PlainCodes = true;
  port->ErrorHook = [](uint32_t, uint16_t code) { hooked = code; };
  uint8_t b;
  ReceiveByte(port, b);
  // With PlainCodes set PortError gets the short code, while the hook is still given the full one.
  EXPECT_EQ(PortError, ErrNoDataPlain);
  EXPECT_EQ(hooked, ErrNoData);
  SetLineParams(port, 5, 0, 8, 1);
  EXPECT_EQ(PortError, 8903);
  EXPECT_EQ(hooked, ErrSpeedRange);
}

TEST_F(UartDriver, RepliesThroughTheBiosKeepTheDriverRunning) {
  Open();
  ASSERT_EQ(ReplyByteHook, BiosTransmitByte);
  for (char c : std::string("\x1b[2;5R")) ReplyByteHook(port, uint8_t(c));
  EXPECT_EQ(PortError, 0);
  // There is no settling before this check: through the BIOS each byte is already on the line when
  // the call returns. The driver's own path, tried next in both directions, must go on working by
  // interrupt afterwards.
  EXPECT_EQ(caller.Take(), "\x1b[2;5R");
  caller.Write("k");
  Settle();
  EXPECT_EQ(Drain(), "k");
  TransmitByte(port, 'q');
  Settle();
  EXPECT_EQ(caller.Take(), "q");
}

TEST(PortLayer, StartUp) {
  // Before the port layer: the null driver, the empty table, the null reply.
  sim::Machine m;
  // Other tests in the same process may have started the layer already, so the state before
  // startup is set up again by hand.
  InstallNullDriver();
  EmptyPortTable();
  BindReplyByteHookToNull();
  EXPECT_EQ(ReplyByteHook, NullTransmitByte);
  PortLayerStartup();
  EXPECT_EQ(ReplyByteHook, BiosTransmitByte);
  EXPECT_EQ(Driver.RaisePortError, UartRaisePortError);
  // The driver table is read as a plain array of function pointers, so a slot left empty is found
  // without naming it. This holds only while the structure contains nothing but PortDriverSlots
  // such pointers.
  auto slots = reinterpret_cast<void (**)()>(&Driver);
  for (int i = 0; i < PortDriverSlots; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  for (int k = 1; k <= UartSlots; ++k) {
    EXPECT_NE(pc::HandlerAt(IrqEntries[k]), nullptr);
    EXPECT_FALSE(IrqEntryInUse[k]);
    // Each slot needs an entry of its own, as a shared one could not tell which port it was called
    // for.
    for (int j = 1; j < k; ++j) EXPECT_NE(IrqEntries[j], IrqEntries[k]);
  }
}

}  // namespace
