// The FOSSIL driver against the emulated FOSSIL, registers checked through the spy.
#include <gtest/gtest.h>

#include "door/serial/fossil_driver.h"
#include "door/serial/int14_port.h"
#include "door/serial/port_driver.h"
#include "pc/resident/fossil_service.h"
#include "pc/runtime/runtime.h"
#include "tests/int14/int14_fixture.h"
#include "tests/int14/int14_spy.h"

using door::DefaultPortOptions;
using door::ErrArgument;
using door::ErrBadParity;
using door::ErrBadSpeed;
using door::ErrBufferFull;
using door::ErrNoAnswer;
using door::ErrNoData;
using door::ErrNoFossil;
using door::ErrNoMemory;
using door::ErrNotSupported;
using door::ErrNotSupportedValue;
using door::ErrTimedOut;
using door::FlowRxRts;
using door::FlowTxCts;
using door::FossilDefaultOptions;
using door::FossilOpenOptions;
using door::InstallFossilDriver;
using door::OptExactOutFree;
using door::OptOutFreeAdjust;
using door::OptPrivate;
using door::ParityEven;
using door::ParityMark;
using door::ParityNone;
using door::ParityOdd;
using door::PortError;
using door::PortHandle;
using door::PortTable;
using door::SetComResources;

namespace {

// Runs the FOSSIL driver from the door side and checks the interrupt 14h calls it makes through
// the spy, the emulated FOSSIL's state in pc::FossilPorts[0] and the bytes and lines on com1. The
// constructor installs the driver on a freshly reset machine; Opened() loads the FOSSIL, opens
// COM1 and clears the spy's record. By default this driver reads without a buffer of its own, and
// the FossilReadAhead tests turn one on. Since Reload resets the machine, table tests that call it
// install the driver again before the next open.
class FossilDriver : public Int14Test {
 protected:
  FossilDriver() {
    pc::HeapNonFatal = true;
    InstallFossilDriver();
  }
  // Loads without opening, for a test that has to set something up in between or expects the open
  // to fail, which Opened() would report as an error.
  void Load() {
    pc::LoadFossil();
    InstallSpy();
  }
  // Opens COM1 with the FOSSIL loaded, the spy's record starting after the open.
  PortHandle Opened() { return OpenedOn(pc::LoadFossil); }
};

TEST_F(FossilDriver, OpensOnlyWhereAFossilAnswers) {
  struct Case {
    bool loaded, served;
    // A port the FOSSIL does not serve looks the same to the driver as no FOSSIL at all, so both
    // rows give ErrNoFossil after a single call of function 04h.
    uint16_t error;
  } cases[] = {{true, true, 0}, {false, true, ErrNoFossil}, {true, false, ErrNoFossil}};
  for (const Case& c : cases) {
    Reload();
    pc::HeapNonFatal = true;
    InstallFossilDriver();
    pc::FossilPorts[0].Served = c.served;
    if (c.loaded) pc::LoadFossil();
    InstallSpy();
    size_t heap = pc::MemAvail();
    PortHandle port = Open();
    EXPECT_EQ(PortError, c.error);
    ASSERT_EQ(Spy.Count(0x04), 1);
    EXPECT_EQ(Spy.Of(0x04)[0].In.BX, 0);
    if (c.error) {
      EXPECT_EQ(port, nullptr);
      EXPECT_EQ(pc::MemAvail(), heap);
      continue;
    }
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->TableSlot, 9);
    EXPECT_EQ(PortTable[9], port);
    EXPECT_EQ(port->Options, 0xA077);
    // The sizes are left at 65535, unknown, although Open passes 4096 for both.
    EXPECT_EQ(port->InSize, 65535);
    EXPECT_EQ(port->OutSize, 65535);
    EXPECT_EQ(port->Speed, 9600);  // the FOSSIL's speed byte E3h
    EXPECT_FALSE(port->OwnRxBuffer);
    ClosePort(port);
    // ClosePort also clears the caller's handle, so a closed port cannot be used through it by
    // mistake.
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(PortTable[9], nullptr);
    EXPECT_FALSE(pc::FossilPorts[0].Active);  // de-initialised
    EXPECT_EQ(pc::MemAvail(), heap);
  }
}

// The speed sits in the top three bits of the byte: E3h is 111 for 9600, BAh is 101 for 2400. The
// other bits are not decoded: BAh also means even parity and 7 data bits, yet the answer is no
// parity, 8 and 1.
TEST_F(FossilDriver, ReadLineParamsTakesTheSpeedByte) {
  struct Case {
    uint8_t speedByte;
    int32_t speed;
  } cases[] = {{0x00, 19200}, {0x20, 38400}, {0xE3, 9600}, {0xBA, 2400}, {0x43, 300}};
  PortHandle port = Opened();
  for (const Case& c : cases) {
    pc::FossilPorts[0].Params = c.speedByte;
    // The starting values are ones no row expects, so every output must be written by the call.
    int32_t speed = -1;
    uint8_t parity = 9, data = 9, stop = 9;
    ReadLineParams(port, speed, parity, data, stop, true);
    EXPECT_EQ(speed, c.speed) << int(c.speedByte);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(data, 8);
    EXPECT_EQ(stop, 1);
  }
  EXPECT_EQ(port->Speed, 9600);  // the record keeps what the open read
  ASSERT_FALSE(Spy.Of(0x1B).empty());
  // The speed byte comes from the FOSSIL's information block, function 1Bh; 21 bytes are asked
  // for, enough to reach it at offset 18.
  EXPECT_EQ(Spy.Of(0x1B)[0].In.CX, 21);
}

TEST_F(FossilDriver, SetLineParamsSendsTheFormatByte) {
  // The byte is speed in bits 5 to 7, parity in 3 and 4, stop bits in 2 and data bits less five in
  // 0 and 1. 38400, odd, 8, 2 is 20h + 08h + 04h + 03h = 2Fh; 2400, even, 7, 1 is A0h + 18h + 02h
  // = BAh.
  const LineParamsCase cases[] = {
      {2400, ParityEven, 7, 1, 0, 0xBA},
      {19200, ParityNone, 8, 1, 0, 0x03},
      {38400, ParityOdd, 8, 2, 0, 0x2F},
      {300, ParityNone, 5, 1, 0, 0x40},
      {0, ParityNone, 8, 1, 0, 0xE3},  // the present speed, 9600
      {57600, ParityNone, 8, 1, ErrBadSpeed, -1},
      {115200, ParityNone, 8, 1, ErrBadSpeed, -1},
      {110, ParityNone, 8, 1, ErrBadSpeed, -1},
      {1800, ParityNone, 8, 1, ErrBadSpeed, -1},
      {12345, ParityNone, 8, 1, ErrBadSpeed, -1},
      {9600, ParityMark, 8, 1, ErrBadParity, -1},
  };
  for (const LineParamsCase& c : cases) {
    PortHandle port = Opened();
    SetLineParams(port, c.speed, c.parity, c.data, c.stop);
    EXPECT_EQ(PortError, c.error) << c.speed;
    // A refused row makes no call, so the port record and the FOSSIL both stay at the 9600 the
    // open found.
    if (c.al < 0) {
      EXPECT_EQ(Spy.Count(0x00), 0) << c.speed;
      EXPECT_EQ(port->Speed, 9600);
      EXPECT_EQ(pc::FossilPorts[0].Params, 0xE3);
    } else {
      ASSERT_EQ(Spy.Count(0x00), 1);
      // Comparing the whole of AX also checks that AH is 0, the function number.
      EXPECT_EQ(Spy.Of(0x00)[0].In.AX, c.al) << c.speed;
      EXPECT_EQ(Spy.Of(0x00)[0].In.DX, 0);
      EXPECT_EQ(port->Speed, c.speed ? c.speed : 9600);
      EXPECT_EQ(port->Parity, c.parity);
      EXPECT_EQ(port->DataBits, c.data);
    }
    ClosePort(port);
    Reload();
    pc::HeapNonFatal = true;
    InstallFossilDriver();
  }
}

TEST_F(FossilDriver, ASpeedCallThatComesBackUntouchedMeansNoAnswer) {
  PortHandle port = Opened();
  // An ignored function returns the registers as they came. The driver sends A3h for 2400, 8, no
  // parity and 1 stop bit, finds the same AX afterwards and takes that as no answer, so Speed
  // stays 9600.
  pc::FossilPorts[0].Ignore.set(0x00);
  SetLineParams(port, 2400, ParityNone, 8, 1);
  EXPECT_EQ(PortError, ErrNoAnswer);
  EXPECT_EQ(port->Speed, 9600);

  // OpenWithLine gives the port up again and keeps the error.
  ClosePort(port);
  OpenWithLine(port, 0, 2400, ParityNone, 8, 1, 4096, 4096, DefaultPortOptions);
  EXPECT_EQ(PortError, ErrNoAnswer);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortTable[9], nullptr);
  // With the function answering again the same open succeeds, which shows that the failed one left
  // nothing behind in the port table.
  pc::FossilPorts[0].Ignore.reset();
  OpenWithLine(port, 0, 2400, ParityNone, 8, 1, 4096, 4096, DefaultPortOptions);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Options, DefaultPortOptions);
  EXPECT_EQ(port->Speed, 2400);
}

TEST_F(FossilDriver, TransmitFreeRules) {
  // Without OptExactOutFree the free count only says yes or no: of 1024, 950 free is above 90 %
  // (921.6) and gives 65535, while 900 gives 0. OptOutFreeAdjust counts a buffer one byte short of
  // empty as empty, so 1 queued becomes 0 used, but 12 or 74 queued are left alone.
  struct Case {
    uint16_t options, size, queued, free, used;
  } cases[] = {
      {FossilDefaultOptions, 1024, 74, 65535, 74},   // 950 free: above 90 %
      {FossilDefaultOptions, 1024, 124, 0, 124},     // 900 free
      {FossilDefaultOptions, 512, 1, 65535, 0},      // adjust alone: one short of empty is empty
      {DefaultPortOptions | OptExactOutFree | OptOutFreeAdjust, 512, 1, 512, 0},
      {DefaultPortOptions | OptExactOutFree, 512, 1, 511, 1},
      {DefaultPortOptions | OptExactOutFree, 512, 12, 500, 12},
      {DefaultPortOptions, 512, 1, 65535, 1},
  };
  for (const Case& c : cases) {
    Reload();
    pc::HeapNonFatal = true;
    InstallFossilDriver();
    pc::FossilPorts[0].TransmitSize = c.size;
    pc::FossilPorts[0].ReceiveSize = 2048;
    PortHandle port = Opened();
    // Overwritten after the open so that a row tests exactly its own combination, whatever the
    // open would have set.
    port->Options = c.options;
    com1.Room = 0;  // the caller reads nothing: the bytes stay queued
    for (int i = 0; i < c.queued; ++i) TransmitByte(port, 'x');
    com1.Arrive("0123456789");
    uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
    ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
    EXPECT_EQ(outFree, c.free) << c.options << " " << c.queued;
    EXPECT_EQ(outUsed, c.used) << c.options << " " << c.queued;
    EXPECT_EQ(inUsed, 10);
    // Ten bytes wait in a receive buffer of 2048, and the output options have no say in the input
    // counts.
    EXPECT_EQ(inFree, 2038);
  }
}

TEST_F(FossilDriver, TransmitsWithoutWaitAndReportsAFullBuffer) {
  pc::FossilPorts[0].TransmitSize = 8;
  PortHandle port = Opened();
  com1.Room = 0;
  for (int i = 0; i < 8; ++i) {
    TransmitByte(port, uint8_t('a' + i));
    ASSERT_EQ(PortError, 0);
  }
  EXPECT_FALSE(TransmitReady(port));
  TransmitByte(port, 'z');
  EXPECT_EQ(PortError, ErrBufferFull);
  com1.Room = SIZE_MAX;
  EXPECT_TRUE(TransmitReady(port));
  EXPECT_EQ(com1.Out, "abcdefgh");
  // Function 01h waits for room and would hang the program while the far end is not reading. The
  // driver uses 0Bh, which returns at once: eight bytes accepted and one turned down make nine
  // calls.
  EXPECT_EQ(Spy.Count(0x01), 0);
  EXPECT_EQ(Spy.Count(0x0B), 9);
}

TEST_F(FossilDriver, ReceivesWithoutReadAhead) {
  PortHandle port = Opened();
  uint8_t b = 0x55;
  EXPECT_FALSE(ReceiveReady(port));
  ReceiveByte(port, b);
  EXPECT_EQ(PortError, ErrNoData);
  EXPECT_EQ(b, 0x55);
  // Function 02h waits for a byte, so the driver asks for the status first and does not call it
  // when nothing is there. b keeps its 55h in that case.
  EXPECT_EQ(Spy.Count(0x02), 0);

  com1.Arrive("ab");
  PeekByte(port, b, 1);
  EXPECT_EQ(b, 'a');
  // Without a read-ahead buffer just the next byte can be seen. Position 2 is refused even though
  // 'b' is waiting, and b is set to FFh.
  PeekByte(port, b, 2);
  EXPECT_EQ(PortError, ErrArgument);
  EXPECT_EQ(b, 0xFF);
  ReceiveByte(port, b);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(b, 'a');
  pc::FossilPorts[0].Refuse.set(0x02);  // the FOSSIL's wait ends without a byte
  ReceiveByte(port, b);
  EXPECT_EQ(PortError, ErrTimedOut);
  EXPECT_EQ(b, 0xFF);
  pc::FossilPorts[0].Refuse.reset();
  // The timed-out read took nothing, so 'b' is still the next byte.
  ReceiveByte(port, b);
  EXPECT_EQ(b, 'b');
  PeekByte(port, b, 1);
  EXPECT_EQ(PortError, ErrNoData);
}

class FossilReadAhead : public FossilDriver {
 protected:
  // The option has to be set before the open, which is when the buffer is allocated.
  FossilReadAhead() { FossilOpenOptions |= OptPrivate; }
  // Gives n letters of one endless pattern starting at position from, so separate pieces join up
  // to Bytes(0, total). The pattern repeats every 23 letters, which does not divide 1024, so a
  // byte read from the wrong turn of the ring shows up as a wrong letter.
  static std::string Bytes(int from, int n) {
    std::string s;
    for (int i = from; i < from + n; ++i) s += char('A' + i % 23);
    return s;
  }
};

TEST_F(FossilReadAhead, FillsTheRingInTwoBlocksAroundItsEnd) {
  PortHandle port = Opened();
  ASSERT_NE(port->InStart, nullptr);
  com1.Arrive(Bytes(0, 1000));
  std::string got;
  uint8_t b = 0;
  for (int i = 0; i < 999; ++i) {
    ReceiveByte(port, b);
    ASSERT_EQ(PortError, 0) << i;
    got += char(b);
  }
  EXPECT_EQ(port->InCount, 1);
  // A single block read served all 999 receives; the next one is made when the driver needs more
  // than the ring holds.
  ASSERT_EQ(Spy.Count(0x18), 1);
  EXPECT_EQ(Spy.Of(0x18)[0].In.CX, 1024);

  com1.Arrive(Bytes(1000, 1100));
  PeekByte(port, b, 2);  // one byte left: the ring is filled from its head round to its tail
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(b, uint8_t(Bytes(1000, 1)[0]));
  auto reads = Spy.Of(0x18);
  ASSERT_EQ(reads.size(), 3u);
  // The first 1000 bytes put the head at 1000, leaving 1024 - 1000 = 24 places to the end. The
  // second block starts at the front and stops at the tail, 999. With the unread byte that is 1 +
  // 24 + 999 = 1024, a full ring.
  EXPECT_EQ(reads[1].In.CX, 24);
  EXPECT_EQ(reads[2].In.CX, 999);
  EXPECT_EQ(port->InCount, 1024);

  // Full: nothing is read over unread bytes.
  PeekByte(port, b, 1025);
  EXPECT_EQ(PortError, ErrArgument);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(Spy.Count(0x18), 3);
  // The 77 bytes that did not fit, 1100 - 1023, are fetched as the ring empties. The comparison
  // with one unbroken pattern proves that nothing was lost, doubled or put out of order.
  while (ReceiveReady(port)) {
    ReceiveByte(port, b);
    ASSERT_EQ(PortError, 0);
    got += char(b);
  }
  EXPECT_EQ(got, Bytes(0, 2100));
}

TEST_F(FossilReadAhead, FlushEmptiesTheRingAndTheFossil) {
  PortHandle port = Opened();
  com1.Arrive("hello");
  uint8_t b = 0;
  ReceiveByte(port, b);
  EXPECT_EQ(port->InCount, 4);
  FlushInput(port);
  EXPECT_EQ(port->InCount, 0);
  EXPECT_FALSE(ReceiveReady(port));
  EXPECT_EQ(Spy.Count(0x0A), 1);
  // A byte that arrives after the flush must come out first, which shows that the ring still works
  // after being emptied.
  com1.Arrive("!");
  EXPECT_TRUE(ReceiveReady(port));
  ReceiveByte(port, b);
  EXPECT_EQ(b, '!');
}

TEST_F(FossilReadAhead, NoRoomForTheBufferClosesThePortAgain) {
  Load();
  pc::FailAllocationAt = 2;  // the record, then the read-ahead buffer
  size_t heap = pc::MemAvail();
  PortHandle port = Open();
  EXPECT_EQ(PortError, ErrNoMemory);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortTable[9], nullptr);
  // Function 04h had already started the FOSSIL when the allocation failed, so the driver must end
  // it with 05h and give the record's memory back.
  EXPECT_EQ(Spy.Count(0x05), 1);
  EXPECT_EQ(pc::MemAvail(), heap);
}

TEST_F(FossilDriver, FlowControlBits) {
  PortHandle port = Opened();
  // The FOSSIL has one switch for RTS and CTS together, so asking for one of them alone is refused
  // before any call.
  SetHardwareFlow(port, true, 0, 0, FlowRxRts);
  EXPECT_EQ(PortError, ErrNotSupportedValue);
  EXPECT_EQ(Spy.Count(0x0F), 0);
  SetHardwareFlow(port, true, 0, 0, FlowRxRts | FlowTxCts);
  EXPECT_EQ(HardwareFlowState(port), 1);
  SetSoftwareFlow(port, true, 0, 0, 0x03);
  EXPECT_EQ(SoftwareFlowState(port), 1);
  SetHardwareFlow(port, false, 0, 0, 0);
  EXPECT_EQ(HardwareFlowState(port), 0);
  SetSoftwareFlow(port, false, 0, 0, 0);
  auto calls = Spy.Of(0x0F);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].In.AL(), 0x02);
  // Function 0Fh sets all flow control at once, so the driver has to send both kinds each time:
  // 02h for hardware plus 09h for software is 0Bh. Switching hardware off must then send 09h, or
  // it would take software flow with it.
  EXPECT_EQ(calls[1].In.AL(), 0x0B);
  EXPECT_EQ(calls[2].In.AL(), 0x09);
  EXPECT_EQ(calls[3].In.AL(), 0x00);
  EXPECT_EQ(pc::FossilPorts[0].Flow, 0);
}

TEST_F(FossilDriver, ModemLinesAndStatus) {
  PortHandle port = Opened();
  SetModemLines(port, false, true);
  EXPECT_FALSE(com1.Dtr);
  // The record keeps both lines, DTR as 01h and RTS as 02h, while on the line itself only DTR is
  // checked.
  EXPECT_EQ(port->ModemControl, 0x02);
  SetModemLines(port, true, true);
  EXPECT_TRUE(com1.Dtr);
  EXPECT_TRUE(CarrierPresent(port));
  com1.Inputs = 0;
  EXPECT_FALSE(CarrierPresent(port));
}

TEST_F(FossilDriver, WhatTheFossilCannotDo) {
  PortHandle port = Opened();
  bool dtr = false, rts = false;
  ReadModemLines(port, dtr, rts);
  EXPECT_EQ(PortError, ErrNotSupported);
  // The FOSSIL cannot read these lines back, so the driver reports both as on beside the error;
  // they start as false to show that they are written.
  EXPECT_TRUE(dtr);
  EXPECT_TRUE(rts);
  // Cleared between the calls so that each error is known to come from its own call.
  PortError = 0;
  SendBreak(port);
  EXPECT_EQ(PortError, ErrNotSupported);
  PortError = 0;
  SetFlowChars(port, 0x11, 0x13, true);
  EXPECT_EQ(PortError, ErrNotSupported);
  PortError = 0;
  SetComResources(0, 0x3F8, 4, 0x0C);
  EXPECT_EQ(PortError, ErrNotSupported);
  // All four are turned down inside the driver, without an interrupt.
  EXPECT_TRUE(Spy.Calls.empty());
}

}  // namespace
