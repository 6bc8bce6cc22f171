// The BIOS driver against the BIOS serial services on the UART model.
#include <gtest/gtest.h>

#include "door/serial/port_driver.h"
#include "pc/cpu/io.h"
#include "pc/runtime/runtime.h"
#include "tests/int14/int14_fixture.h"
#include "tests/int14/int14_spy.h"

using door::DefaultPortOptions;
using door::ErrArgument;
using door::ErrBadParity;
using door::ErrBadSpeed;
using door::ErrBiosLineError;
using door::ErrBiosTxTimeout;
using door::ErrNoAnswer;
using door::ErrNoData;
using door::ErrNotSupported;
using door::ErrTimedOut;
using door::InstallBiosDriver;
using door::ParityEven;
using door::ParityMark;
using door::ParityNone;
using door::ParityOdd;
using door::PortError;
using door::PortHandle;
using door::PortTable;

namespace {

// Puts the driver on top of the BIOS services with a spy recording the INT 14h calls, so a test
// can check what the driver returned and also whether the BIOS was asked at all.
class BiosDriver : public Int14Test {
 protected:
  BiosDriver() { Restart(); }
  // Also called between the rows of a table test, so that a row starts with no recorded calls and
  // a port whose fields are unset.
  void Restart() {
    Reload();
    pc::HeapNonFatal = true;
    InstallBiosDriver();
    InstallSpy();
  }
  // Lets what the caller sent and its modem lines reach COM1's UART (which takes its line at
  // the first touch of its registers).
  void ToUart() {
    // 3FEh is COM1's modem status register; the read is made for its effect, and its value is
    // dropped.
    pc::PortIn(0x3F8 + 6);
    host.Pump();
  }
};

// Opening a port from 0 to 3 never asks the BIOS, so a successful open does not show that the
// hardware is there. The heap is compared after the refused open and after the close, since
// neither may keep memory.
TEST_F(BiosDriver, OpensPortsZeroToThreeWithoutAnyCall) {
  size_t heap = pc::MemAvail();
  PortHandle port = Open(4);
  EXPECT_EQ(PortError, ErrNoAnswer);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(pc::MemAvail(), heap);
  port = Open(3);
  EXPECT_EQ(PortError, 0);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(Spy.Calls.empty());
  EXPECT_EQ(port->ComIndex, 3);
  EXPECT_EQ(port->TableSlot, 9);
  EXPECT_EQ(port->Options, DefaultPortOptions);
  EXPECT_EQ(port->InSize, 65535);
  EXPECT_EQ(port->Speed, 0);
  ClosePort(port);
  EXPECT_TRUE(Spy.Calls.empty());
  EXPECT_EQ(PortTable[9], nullptr);
  EXPECT_EQ(pc::MemAvail(), heap);
}

// AL for function 0 holds the speed code in bits 5-7, parity in bits 3-4, two stop bits in bit 2
// and the data bits less five in bits 0-1. For 2400 8N1 that is 101 00 0 11, A3h; for 9600 7E1 it
// is 111 11 0 10, FAh. An al of -1 marks a row that must be refused.
TEST_F(BiosDriver, SetLineParamsTakesTheBiosSpeedsOnly) {
  const LineParamsCase cases[] = {
      {2400, ParityNone, 8, 1, 0, 0xA3},
      {9600, ParityEven, 7, 1, 0, 0xFA},
      {110, ParityOdd, 8, 2, 0, 0x0F},
      {300, ParityNone, 5, 1, 0, 0x40},
      {19200, ParityNone, 8, 1, ErrBadSpeed, -1},
      {0, ParityNone, 8, 1, ErrBadSpeed, -1},
      {-9600, ParityNone, 8, 1, ErrBadSpeed, -1},
      {9600, ParityMark, 8, 1, ErrBadParity, -1},
  };
  for (const LineParamsCase& c : cases) {
    Restart();
    PortHandle port = Open(0);
    // Set to something other than 0 so that the reset by a successful call can be seen below.
    port->ModemControl = 3;
    SetLineParams(port, c.speed, c.parity, c.data, c.stop);
    EXPECT_EQ(PortError, c.error) << c.speed;
    // A refused setting must be caught before the BIOS is called, and the port must not remember
    // its speed.
    if (c.al < 0) {
      EXPECT_TRUE(Spy.Calls.empty()) << c.speed;
      EXPECT_EQ(port->Speed, 0);
      continue;
    }
    ASSERT_EQ(Spy.Count(0x00), 1);
    Int14Call call = Spy.Of(0x00)[0];
    EXPECT_EQ(call.In.AL(), c.al) << c.speed;
    EXPECT_EQ(call.In.DX, 0);
    EXPECT_EQ(port->LineStatus, call.Out.AH());
    EXPECT_EQ(port->ModemStatus, call.Out.AL());
    EXPECT_EQ(port->ModemControl, 0);
    EXPECT_EQ(port->Speed, c.speed);
    EXPECT_EQ(port->Parity, c.parity);
    EXPECT_EQ(com1.Bps, uint32_t(c.speed));  // the UART's divisor reached the line
  }
}

TEST_F(BiosDriver, TheBiosCannotTellItsSettings) {
  PortHandle port = Open(0);
  SetLineParams(port, 1200, ParityOdd, 7, 2);
  // Odd starting values show which outputs are written: the refused query sets speed, data and
  // stop but leaves parity at 9.
  int32_t speed = 77;
  uint8_t parity = 9, data = 9, stop = 9;
  ReadLineParams(port, speed, parity, data, stop, true);
  EXPECT_EQ(PortError, ErrNotSupported);
  EXPECT_EQ(speed, 0);
  EXPECT_EQ(parity, 9);  // not written
  EXPECT_EQ(data, 5);
  EXPECT_EQ(stop, 1);
  // With false as the last argument the driver answers from what SetLineParams stored in the port,
  // so the settings come back without the BIOS.
  ReadLineParams(port, speed, parity, data, stop, false);
  EXPECT_EQ(speed, 1200);
  EXPECT_EQ(parity, ParityOdd);
  EXPECT_EQ(data, 7);
  EXPECT_EQ(stop, 2);
}

// The BIOS can only take a byte, not look at it, so a peek receives one and keeps it in the
// driver. Only a count of 1 is accepted, and a failed peek gives FFh.
TEST_F(BiosDriver, APeekedByteIsHeldForTheNextReceive) {
  PortHandle port = Open(0);
  com1.Arrive("A");
  ToUart();
  uint8_t b = 0;
  PeekByte(port, b, 2);
  EXPECT_EQ(PortError, ErrArgument);
  EXPECT_EQ(b, 0xFF);
  PeekByte(port, b, 1);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(b, 'A');
  EXPECT_TRUE(ReceiveReady(port));  // the BIOS has nothing more: the held byte answers
  // Bit 0 of AH is data ready. It is clear because the peek has already emptied the UART, so the
  // yes above can come only from the held byte.
  EXPECT_EQ(Spy.Calls.back().Out.AH() & 0x01, 0);
  size_t calls = Spy.Calls.size();
  b = 0;
  ReceiveByte(port, b);
  EXPECT_EQ(b, 'A');
  EXPECT_EQ(PortError, 0);
  // The held byte is handed over without another INT 14h call; a call here would wait for a byte
  // that is not coming.
  EXPECT_EQ(Spy.Calls.size(), calls);
  EXPECT_FALSE(ReceiveReady(port));
  PeekByte(port, b, 1);
  EXPECT_EQ(PortError, ErrNoData);
  EXPECT_EQ(b, 0xFF);
}

// A peek whose receive times out has no byte to hold: the next receive gets the real one.
TEST_F(BiosDriver, APeekThatTimesOutHoldsNothing) {
  PortHandle port = Open(0);
  com1.Inputs = pc::LineDcd | pc::LineCts;  // no DSR: the BIOS will not receive
  com1.Arrive("A");
  ToUart();
  uint8_t b = 0;
  PeekByte(port, b, 1);
  EXPECT_EQ(PortError, ErrTimedOut);
  EXPECT_EQ(b, 0xFF);
  com1.Inputs |= pc::LineDsr;
  ToUart();
  // The 'A' stayed in the UART while DSR was off. Had the peek kept its FFh, that would come out
  // here first.
  ReceiveByte(port, b);
  EXPECT_EQ(PortError, 0);
  EXPECT_EQ(b, 'A');
}

TEST_F(BiosDriver, FlushingInputDropsTheHeldByte) {
  PortHandle port = Open(0);
  com1.Arrive("A");
  ToUart();
  uint8_t b = 0;
  PeekByte(port, b, 1);
  EXPECT_TRUE(ReceiveReady(port));
  // The peek took the only byte out of the UART, so once the held copy is dropped nothing is left
  // to be ready.
  FlushInput(port);
  EXPECT_FALSE(ReceiveReady(port));
}

TEST_F(BiosDriver, ReceiveTimeoutAndLineErrors) {
  PortHandle port = Open(0);
  SetLineParams(port, 9600, ParityEven, 7, 1);
  uint8_t b = 0;
  ReceiveByte(port, b);  // nothing comes: the BIOS gives up after its time-out
  EXPECT_EQ(PortError, ErrTimedOut);
  EXPECT_EQ(b, 0xFF);
  com1.Arrive("p", pc::LineParityError);
  com1.Arrive("q");
  // A line error does not cost the byte: 'p' is delivered together with the error, and the good
  // 'q' after it sets PortError back to 0.
  ReceiveByte(port, b);
  EXPECT_EQ(b, 'p');
  EXPECT_EQ(PortError, ErrBiosLineError);
  ReceiveByte(port, b);
  EXPECT_EQ(b, 'q');
  EXPECT_EQ(PortError, 0);
}

TEST_F(BiosDriver, TransmitsThroughFunctionOne) {
  PortHandle port = Open(0);
  TransmitByte(port, 'h');
  TransmitByte(port, 'i');
  EXPECT_EQ(PortError, 0);
  EXPECT_TRUE(TransmitReady(port));
  EXPECT_EQ(com1.Out, "hi");
  EXPECT_EQ(Spy.Count(0x01), 2);
  // The BIOS waits for CTS before it sends, so '!' times out and must not show up in the output.
  com1.Inputs = pc::LineDcd | pc::LineDsr;  // no CTS: the BIOS times out
  ToUart();
  TransmitByte(port, '!');
  EXPECT_EQ(PortError, ErrBiosTxTimeout);
  EXPECT_EQ(com1.Out, "hi");
  com1.Inputs = 0;
  ToUart();
  EXPECT_FALSE(CarrierPresent(port));
}

TEST_F(BiosDriver, WhatTheBiosCannotDo) {
  PortHandle port = Open(1);
  using Op = void (*)(PortHandle);
  // Lambdas without captures convert to plain function pointers, so differing calls can share one
  // table; the output checks sit inside them.
  Op ops[] = {
      [](PortHandle p) { SetModemLines(p, true, true); },
      [](PortHandle p) {
        bool dtr = true, rts = true;
        ReadModemLines(p, dtr, rts);
        EXPECT_FALSE(dtr);
        EXPECT_FALSE(rts);
      },
      [](PortHandle p) { SendBreak(p); },
      [](PortHandle p) { SetHardwareFlow(p, true, 800, 200, 0x0A); },
      [](PortHandle p) { SetSoftwareFlow(p, true, 800, 200, 0x03); },
      [](PortHandle p) { SetFlowChars(p, 0x11, 0x13, true); },
      [](PortHandle p) { EXPECT_EQ(HardwareFlowState(p), 0); },
      [](PortHandle p) { EXPECT_EQ(SoftwareFlowState(p), 0); },
      [](PortHandle p) {
        int32_t speed = 1;
        uint8_t parity = 0, data = 0, stop = 0;
        ReadLineParams(p, speed, parity, data, stop, true);
      },
  };
  for (Op op : ops) {
    // Cleared before each operation, or the code left by the one before would pass for this one's.
    PortError = 0;
    op(port);
    EXPECT_EQ(PortError, ErrNotSupported);
  }
  EXPECT_TRUE(Spy.Calls.empty());
  // 77 is a marker: reading the counts must leave PortError alone, neither clearing it nor
  // reporting an error.
  PortError = 77;
  uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 9;
  ReadBufferCounts(port, inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(PortError, 77);
  EXPECT_EQ(inFree, 65535);
  EXPECT_EQ(outFree, 65535);
  // Nothing was sent to this port, yet one byte counts as used, so callers cannot take the number
  // as a measure of waiting input.
  EXPECT_EQ(inUsed, 1);
  EXPECT_EQ(outUsed, 0);
}

}  // namespace
