// The Digiboard driver against the emulated Digiboard driver, registers checked through the spy.
#include <gtest/gtest.h>

#include "door/serial/digi_driver.h"
#include "door/serial/int14_port.h"
#include "door/serial/port_driver.h"
#include "pc/resident/digiboard_service.h"
#include "pc/runtime/runtime.h"
#include "tests/int14/int14_fixture.h"
#include "tests/int14/int14_spy.h"

using door::DefaultPortOptions;
using door::DigiDefaultOptions;
using door::DigiOpenOptions;
using door::ErrArgument;
using door::ErrBadSpeed;
using door::ErrBufferFull;
using door::ErrDigiFailed;
using door::ErrDigiRefused;
using door::ErrFraming;
using door::ErrNoAnswer;
using door::ErrNoData;
using door::ErrNoDataPlain;
using door::ErrNotSupportedValue;
using door::ErrOverrun;
using door::ErrParity;
using door::FlowCtsLow;
using door::FlowRtsLow;
using door::FlowRxDtr;
using door::FlowRxRts;
using door::FlowTxCts;
using door::FlowTxDsr;
using door::InstallDigiDriver;
using door::OptExactOutFree;
using door::OptPrivate;
using door::ParityEven;
using door::ParityMark;
using door::ParityNone;
using door::ParityOdd;
using door::ParitySpace;
using door::PortError;
using door::PortHandle;
using door::PortTable;

namespace {

// Runs the Digiboard driver from the door side and checks what reaches the far side: the spy holds
// the interrupt 14h registers the driver sent, pc::DigiPorts[0] the emulated board's state, and
// com1 the bytes and modem lines. The constructor resets the machine and installs the driver.
// Opened() then loads the board, puts the spy in front of it, opens COM1 and clears the record, so
// counts taken after it leave out the open's own calls. Tests that care about the open itself do
// these steps by hand. PortError is the shared result that the driver's calls leave behind.
class DigiDriver : public Int14Test {
 protected:
  DigiDriver() { Restart(); }
  // The machine at load again, with the driver installed.
  void Restart() {
    // The reset goes first so that it cannot undo the two settings that follow. Table tests call
    // Restart for a row so that board settings and a loaded service do not carry over from the row
    // before.
    Reload();
    pc::HeapNonFatal = true;
    InstallDigiDriver();
  }
  // Opens COM1 with the board driver loaded, the spy's record starting after the open.
  PortHandle Opened() { return OpenedOn(pc::LoadDigiboard); }
};

// The four rows separate the two ways an open can fail: a board that answers but refuses the port,
// and no answer at all, whether the port is not served or no driver is loaded.
TEST_F(DigiDriver, OpensWhereTheBoardServesThePort) {
  struct Case {
    bool loaded, served, refuses;
    uint16_t error;
  } cases[] = {{true, true, false, 0},
               {true, true, true, ErrDigiRefused},
               {true, false, false, ErrNoAnswer},
               {false, true, false, ErrNoAnswer}};
  for (const Case& c : cases) {
    Restart();
    pc::DigiPorts[0].Served = c.served;
    pc::DigiPorts[0].RefuseOpen = c.refuses;
    pc::DigiPorts[0].ReceiveSize = 2048;
    pc::DigiPorts[0].TransmitSize = 512;
    if (c.loaded) pc::LoadDigiboard();
    // The spy goes in after the board so that it sits in front of the board's handler; loaded the
    // other way round, the board would see the calls first.
    InstallSpy();
    // The baseline is taken after the service is loaded, so the comparison below covers just what
    // the open takes and what a failure or a close gives back.
    size_t heap = pc::MemAvail();
    PortHandle port = Open();
    EXPECT_EQ(PortError, c.error);
    ASSERT_FALSE(Spy.Calls.empty());
    // The probe is function 06h with AL = 1 and the marker 00FFh in CX. CX coming back unchanged
    // means nobody serves the port, which gives ErrNoAnswer; CX changed but AH = FFh means the
    // board refused, which gives ErrDigiRefused.
    EXPECT_EQ(Spy.Calls[0].In.AX, 0x0601);
    EXPECT_EQ(Spy.Calls[0].In.CX, 0x00FF);
    if (c.error) {
      EXPECT_EQ(port, nullptr);
      // A failed open stops at the probe, so one call is the whole record and the heap is back at
      // its baseline.
      EXPECT_EQ(Spy.Calls.size(), 1u);
      EXPECT_EQ(pc::MemAvail(), heap);
      continue;
    }
    ASSERT_NE(port, nullptr);
    // The caller did not ask for OptPrivate; it comes from the driver's own open options and is
    // what gives the port its read-ahead buffer, InStart.
    EXPECT_EQ(port->Options, DefaultPortOptions | OptPrivate);
    EXPECT_NE(port->InStart, nullptr);
    EXPECT_EQ(port->InSize, 2048);
    EXPECT_EQ(port->OutSize, 512);
    EXPECT_EQ(port->TableSlot, 9);
    EXPECT_EQ(pc::DigiPorts[0].OpenValue, 0);  // function 20h with AL = 0
    EXPECT_EQ(Spy.Count(0x0C), 0);             // the line is not read at open
    ClosePort(port);
    EXPECT_EQ(pc::MemAvail(), heap);
    EXPECT_EQ(PortTable[9], nullptr);
  }
}

TEST_F(DigiDriver, BufferSizesStayUnknownWhenTheBoardRefusesToTell) {
  // Refuse is indexed by function number, so this makes the board refuse 1Bh, the one that tells
  // the buffer sizes. The open still succeeds, and 65535 stands for an unknown size, not the 4096
  // that Open passes.
  pc::DigiPorts[0].Refuse.set(0x1B);
  PortHandle port = Opened();
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(port->InSize, 65535);
  EXPECT_EQ(port->OutSize, 65535);
}

TEST_F(DigiDriver, SetLineParamsSendsTheFullSpeedCode) {
  struct Case {
    int32_t speed;
    uint8_t parity;
    uint16_t error;
    int cl;  // -1: no call
  } cases[] = {
      {57600, ParityNone, 0, 10}, {134, ParityNone, 0, 15},    {115200, ParityEven, 0, 12},
      {50, ParityOdd, 0, 13},     {0, ParityNone, 0, 8},        // the present speed, 19200
      {300, ParityMark, ErrNotSupportedValue, -1},
      {12345, ParityNone, ErrBadSpeed, -1},
  };
  for (const Case& c : cases) {
    Restart();
    PortHandle port = Opened();
    // A speed of 0 asks for the present one, so the record needs a known value: with 19200 here,
    // the row {0, ...} must send code 8 and leave Speed at 19200.
    port->Speed = 19200;
    SetLineParams(port, c.speed, c.parity, 7, 2);
    EXPECT_EQ(PortError, c.error) << c.speed;
    // Bad speeds and unsupported parity are turned down before any interrupt is made, so the board
    // cannot end up half set.
    if (c.cl < 0) {
      EXPECT_EQ(Spy.Count(0x04), 0);
      continue;
    }
    ASSERT_EQ(Spy.Count(0x04), 1);
    pc::Registers in = Spy.Of(0x04)[0].In;
    // CL takes the speed code and BH the parity. The next checks show that BL is the stop bits
    // less one (2 gives 1) and CH the data bits less five (7 gives 2).
    EXPECT_EQ(in.CL(), c.cl) << c.speed;
    EXPECT_EQ(in.AL(), 0);
    EXPECT_EQ(in.BH(), c.parity);
    EXPECT_EQ(in.BL(), 1);
    EXPECT_EQ(in.CH(), 2);
    EXPECT_EQ(port->Speed, c.speed ? c.speed : 19200);
    EXPECT_EQ(com1.Bps, pc::DigiSpeed(uint8_t(c.cl)));
  }
}

TEST_F(DigiDriver, ARefusedLineSetUpChangesNothing) {
  PortHandle port = Opened();
  port->Speed = 9600;
  // The port record has to agree with the board: when function 04h is refused, Speed stays 9600
  // and not 2400, and Parity stays 0 although even was asked for.
  pc::DigiPorts[0].Refuse.set(0x04);
  SetLineParams(port, 2400, ParityEven, 7, 1);
  EXPECT_EQ(PortError, ErrDigiFailed);
  EXPECT_EQ(port->Speed, 9600);
  EXPECT_EQ(port->Parity, 0);
}

TEST_F(DigiDriver, ReadLineParamsFromTheBoard) {
  struct Case {
    uint8_t code;
    int32_t speed;
  } cases[] = {{2, 300},     {7, 9600},     {8, 19200}, {9, 38400}, {10, 57600},
               {12, 115200}, {11, 4800},    {0, 4800},  {15, 4800}};  // unknown codes keep it
  PortHandle port = Opened();
  for (const Case& c : cases) {
    // Set again for every row, so that a row with an unknown code shows 4800 being kept and not
    // the speed left by the row before.
    port->Speed = 4800;
    pc::DigiPorts[0].SpeedCode = c.code;
    pc::DigiPorts[0].Parity = 2;
    pc::DigiPorts[0].DataBits = 7;
    pc::DigiPorts[0].StopBits = 2;
    int32_t speed = 0;
    uint8_t parity = 0, data = 0, stop = 0;
    ReadLineParams(port, speed, parity, data, stop, true);
    EXPECT_EQ(speed, c.speed) << int(c.code);
    EXPECT_EQ(port->Speed, c.speed);
    EXPECT_EQ(parity, 2);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(stop, 2);
  }
  // The last row left the port at 4800. Code 2 would read as 300, so the 4800 returned below shows
  // that after a refusal the driver answers with the speed it remembers.
  pc::DigiPorts[0].Refuse.set(0x0C);
  pc::DigiPorts[0].SpeedCode = 2;
  int32_t speed = 0;
  uint8_t parity = 0, data = 0, stop = 0;
  ReadLineParams(port, speed, parity, data, stop, true);
  EXPECT_EQ(PortError, ErrDigiFailed);
  EXPECT_EQ(speed, 4800);
}

TEST_F(DigiDriver, HardwareFlowThresholdsAndBits) {
  PortHandle port = Opened();
  // The threshold rows below rest on this size: a stop level of 1024 is refused because it does
  // not lie below the buffer size.
  ASSERT_EQ(port->InSize, 1024);
  SetHardwareFlow(port, true, 800, 200, FlowRxRts | FlowTxCts);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(pc::DigiPorts[0].StopLevel, 800);
  EXPECT_EQ(pc::DigiPorts[0].ResumeLevel, 200);
  ASSERT_EQ(Spy.Count(0x1E), 1);
  EXPECT_EQ(Spy.Of(0x1E)[0].In.BX, 0x0012);
  EXPECT_EQ(pc::DigiPorts[0].HardFlow, 0x12);
  EXPECT_EQ(HardwareFlowState(port), 1);
  SetHardwareFlow(port, true, 800, 200, FlowRxDtr | FlowTxDsr);
  // RTS with CTS made 12h and DTR with DSR makes 21h. The two share no bits, so a mix-up of the
  // line pairs would show.
  EXPECT_EQ(pc::DigiPorts[0].HardFlow, 0x21);

  // The stop level must lie above the resume level and below the buffer size, and the options for
  // lines that are active low are not taken. Each row breaks one of these rules and must fail
  // without an interrupt.
  struct Bad {
    uint16_t stop, resume, options;
  } bad[] = {{800, 800, FlowRxRts}, {1024, 200, FlowRxRts}, {800, 200, FlowRxRts | FlowRtsLow},
             {800, 200, FlowTxCts | FlowCtsLow}};
  for (const Bad& b : bad) {
    Spy.Calls.clear();
    SetHardwareFlow(port, true, b.stop, b.resume, b.options);
    EXPECT_EQ(PortError, ErrArgument) << b.stop << " " << b.resume << " " << b.options;
    EXPECT_TRUE(Spy.Calls.empty());
  }
  pc::DigiPorts[0].Refuse.set(0x1E);
  SetHardwareFlow(port, true, 800, 200, FlowRxRts);
  EXPECT_EQ(PortError, ErrDigiFailed);
  // The two good calls above had switched flow on, so the 0 shows that a refused change also drops
  // the state the driver reports.
  EXPECT_EQ(HardwareFlowState(port), 0);
  pc::DigiPorts[0].Refuse.reset();
  SetHardwareFlow(port, false, 0, 0, 0);
  EXPECT_EQ(pc::DigiPorts[0].HardFlow, 0);
}

TEST_F(DigiDriver, SoftwareFlowAndFlowCharacters) {
  // Set ahead of the open because the driver learns the buffer sizes there. 512 lies between the
  // two stop levels tried below, 600 and 400.
  pc::DigiPorts[0].TransmitSize = 512;
  PortHandle port = Opened();
  SetSoftwareFlow(port, true, 600, 100, 0x03);
  EXPECT_EQ(PortError, ErrArgument);  // sending XOFF at 600 needs a transmit buffer above it
  SetSoftwareFlow(port, true, 400, 100, 0x03);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(pc::DigiPorts[0].SoftFlow, 0x03);
  EXPECT_EQ(pc::DigiPorts[0].StopLevel, 400);
  EXPECT_EQ(SoftwareFlowState(port), 1);
  SetSoftwareFlow(port, true, 600, 100, 0x02);  // obey only: no threshold test
  EXPECT_EQ(PortError, 0);
  // The two directions trade places on the way to the board: option 02h, obey, becomes board bit
  // 01h. The earlier 03h looks the same either way, so this is the check that catches a swap.
  EXPECT_EQ(pc::DigiPorts[0].SoftFlow, 0x01);

  SetFlowChars(port, 'Q', 'S', false);
  EXPECT_EQ(pc::DigiPorts[0].XonChar, 'Q');
  EXPECT_EQ(pc::DigiPorts[0].XoffChar, 'S');
  EXPECT_EQ(pc::DigiPorts[0].SoftFlow, 0x01);  // the flow itself stays
  com1.Arrive("S");
  EXPECT_FALSE(ReceiveReady(port));  // the XOFF is the board's, not data
  TransmitByte(port, '1');
  // One byte in a 512-byte buffer leaves plenty of room; the driver says not ready because the
  // board is holding its transmitter after the XOFF.
  EXPECT_FALSE(TransmitReady(port));
  EXPECT_TRUE(pc::DigiPorts[0].TxHeld);
  EXPECT_EQ(com1.Out, "");
  SetFlowChars(port, 0, 0, true);  // release only
  EXPECT_EQ(com1.Out, "1");
  // One call of function 17h in the whole test: the release goes out when the last argument is
  // true, not when the characters were set with false above.
  EXPECT_EQ(Spy.Count(0x17), 1);

  // Flow characters and flow options both travel through function 1Eh, so this one refusal must
  // fail both calls.
  pc::DigiPorts[0].Refuse.set(0x1E);
  SetFlowChars(port, 'a', 'b', false);
  EXPECT_EQ(PortError, ErrDigiFailed);
  SetSoftwareFlow(port, true, 400, 100, 0x01);
  EXPECT_EQ(PortError, ErrDigiFailed);
  EXPECT_EQ(SoftwareFlowState(port), 0);
}

TEST_F(DigiDriver, BufferCountsAndFlush) {
  PortHandle port = Opened();
  // With no room at the far end, both bytes stay in the board's transmit buffer. The counts are
  // then 1024 - 2 = 1022 free for output and 1024 - 3 = 1021 free for input.
  com1.Room = 0;
  TransmitByte(port, 'x');
  TransmitByte(port, 'y');
  com1.Arrive("abc");
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(inUsed, 3);
  EXPECT_EQ(inFree, 1021);
  EXPECT_EQ(outFree, 1022);
  EXPECT_EQ(outUsed, 2);

  uint8_t b = 0;
  ReceiveByte(port, b);  // two bytes left in the read-ahead buffer, none on the board
  EXPECT_EQ(port->InCount, 2);
  // A full flush has to empty the driver's read-ahead buffer as well as the board's own buffers,
  // or the two bytes left over would still be handed out.
  FlushBuffers(port, true, true);
  EXPECT_EQ(port->InCount, 0);
  EXPECT_FALSE(ReceiveReady(port));
  EXPECT_EQ(pc::DigiPorts[0].Tx.Count, 0u);

  pc::DigiPorts[0].Refuse.set(0x0A);
  pc::DigiPorts[0].Refuse.set(0x12);
  // The values start at 7 so that a sum of 0 proves the failing call wrote all four.
  inFree = outFree = inUsed = outUsed = 7;
  ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(PortError, ErrDigiFailed);
  EXPECT_EQ(inFree + outFree + inUsed + outUsed, 0);
  pc::DigiPorts[0].Refuse.set(0x10);
  // Cleared because the call before left the same error, which would hide a flush that reports
  // nothing.
  PortError = 0;
  FlushInput(port);
  EXPECT_EQ(PortError, ErrDigiFailed);
}

TEST_F(DigiDriver, TransmitRefusals) {
  pc::DigiPorts[0].TransmitSize = 2;
  PortHandle port = Opened();
  // Nothing drains, so the two-byte buffer is full after 'b'. A full buffer and a refused function
  // 01h must give different errors.
  com1.Room = 0;
  TransmitByte(port, 'a');
  TransmitByte(port, 'b');
  EXPECT_EQ(PortError, 0);
  EXPECT_FALSE(TransmitReady(port));
  TransmitByte(port, 'c');
  EXPECT_EQ(PortError, ErrBufferFull);
  pc::DigiPorts[0].Refuse.set(0x01);
  TransmitByte(port, 'd');
  EXPECT_EQ(PortError, ErrDigiFailed);
  com1.Room = SIZE_MAX;
  EXPECT_TRUE(TransmitReady(port));
  // Neither 'c' nor 'd' may show up here: a byte reported as failed was not queued.
  EXPECT_EQ(com1.Out, "ab");
}

TEST_F(DigiDriver, ModemLines) {
  PortHandle port = Opened();
  SetModemLines(port, true, false);
  EXPECT_EQ(Spy.Of(0x05)[0].In.BL(), 0x01);
  EXPECT_TRUE(com1.Dtr);
  EXPECT_FALSE(com1.Rts);
  EXPECT_EQ(port->ModemControl, 0x01);
  // Both start at the opposite of the expected answer, so the call must write them both.
  bool dtr = false, rts = true;
  ReadModemLines(port, dtr, rts);
  EXPECT_TRUE(dtr);
  EXPECT_FALSE(rts);
  SendBreak(port);
  EXPECT_EQ(pc::DigiPorts[0].Breaks, 1);
  com1.Inputs = 0;
  EXPECT_FALSE(CarrierPresent(port));
}

TEST_F(DigiDriver, OpenWithLineAndExactOutFreeSwitchesTheBoardsFlowOff) {
  pc::LoadDigiboard();
  // Plays a board left with flow switched on by an earlier program; with OptExactOutFree the open
  // must send function 1Eh with BX = 0 to clear it.
  pc::DigiPorts[0].HardFlow = 0x12;
  InstallSpy();
  PortHandle port = nullptr;
  OpenWithLine(port, 0, 38400, ParityNone, 8, 1, 4096, 4096, DefaultPortOptions | OptExactOutFree);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Options, DefaultPortOptions | OptExactOutFree | OptPrivate);
  EXPECT_EQ(Spy.Of(0x1E).at(0).In.BX, 0);
  EXPECT_EQ(pc::DigiPorts[0].HardFlow, 0);
  ClosePort(port);

  // The parity is turned down once the port is being set up, so the open must be undone: no handle
  // and an empty table slot.
  OpenWithLine(port, 0, 300, ParitySpace, 8, 1, 4096, 4096, 0);
  EXPECT_EQ(PortError, ErrNotSupportedValue);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortTable[9], nullptr);
}

class DigiWithoutReadAhead : public DigiDriver {
 protected:
  // The base constructor has already reset the machine and installed the driver. The option is
  // taken away before the open because that is when the driver looks at it.
  DigiWithoutReadAhead() { DigiOpenOptions = DigiDefaultOptions & ~OptPrivate; }
};

TEST_F(DigiWithoutReadAhead, ReceiveReportsTheLineErrorsWithTheByte) {
  // One byte can carry several errors but PortError holds one: overrun and parity each win over
  // framing, and a break alone is not an error.
  struct Case {
    uint8_t errors;
    uint16_t error;
  } cases[] = {{0, 0},
               {pc::LineOverrun, ErrOverrun},
               {pc::LineParityError, ErrParity},
               {pc::LineFramingError, ErrFraming},
               {pc::LineParityError | pc::LineFramingError, ErrParity},
               {pc::LineOverrun | pc::LineFramingError, ErrOverrun},
               {pc::LineBreak, 0}};
  PortHandle port = Opened();
  // The options count only at the open: with the default back, the port still has no InStart and
  // reads straight from the board.
  DigiOpenOptions = DigiDefaultOptions;
  EXPECT_EQ(port->InStart, nullptr);
  for (const Case& c : cases) {
    com1.Arrive("q", c.errors);
    uint8_t b = 0;
    ReceiveByte(port, b);
    EXPECT_EQ(b, 'q');
    EXPECT_EQ(PortError, c.error) << int(c.errors);
  }
  uint8_t b = 0;
  ReceiveByte(port, b);
  EXPECT_EQ(PortError, ErrNoData);
  EXPECT_EQ(b, 0xFF);
}

// Without a read-ahead buffer only the board's next byte can be seen, so position 2 is an argument
// error. Both failures leave b as it was, unlike the peek with a buffer, which sets it to FFh.
TEST_F(DigiWithoutReadAhead, PeekAtTheBoardsNextByte) {
  PortHandle port = Opened();
  uint8_t b = 0x42;
  PeekByte(port, b, 1);
  EXPECT_EQ(PortError, ErrNoDataPlain);
  EXPECT_EQ(b, 0x42);
  PeekByte(port, b, 2);
  EXPECT_EQ(PortError, ErrArgument);
  EXPECT_EQ(b, 0x42);
  com1.Arrive("z");
  PeekByte(port, b, 1);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(b, 'z');
  EXPECT_TRUE(ReceiveReady(port));
}

TEST_F(DigiDriver, PeekBeyondTheReadAheadBuffer) {
  PortHandle port = Opened();
  com1.Arrive("abc");
  uint8_t b = 0;
  PeekByte(port, b, 3);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(b, 'c');
  // The peek fills the read-ahead buffer with one block read, function 0Fh, asking for as much as
  // the empty buffer holds.
  EXPECT_EQ(Spy.Of(0x0F).at(0).In.CX, 1024);
  PeekByte(port, b, 4);
  EXPECT_EQ(PortError, ErrNoData);
  EXPECT_EQ(b, 0xFF);
  std::string got;
  // Reading everything back shows that neither peek took a byte or changed the order.
  while (ReceiveReady(port)) {
    ReceiveByte(port, b);
    got += char(b);
  }
  EXPECT_EQ(got, "abc");
}

}  // namespace
