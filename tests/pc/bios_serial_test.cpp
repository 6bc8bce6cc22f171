/*
 * Calls the BIOS serial services (interrupt 14h) and system services (interrupt 15h) with loaded
 * registers and checks what comes back in them. For serial calls, the simulated caller shows what
 * reached the other end of the line. Calls that may have to wait run as a program under the
 * machine, so the test can move time or the modem lines while they are blocked.
 */
#include <gtest/gtest.h>

#include "pc/bios/system_config.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/devices/uart.h"
#include "sim/caller.h"
#include "sim/machine.h"
#include "sim/pc_models.h"

namespace {

// DX counts ports from zero, so the default 0 is the port the fixture wires as number 1.
pc::Registers Int14(uint8_t ah, uint8_t al, uint16_t dx = 0) {
  pc::Registers r;
  r.SetAH(ah);
  r.SetAL(al);
  r.DX = dx;
  pc::Intr(0x14, r);
  return r;
}

struct BiosSerial : ::testing::Test {
  sim::Machine machine;
  sim::Caller caller;
  // The UART takes its line at the first touch of its registers; these tests start with it bound.
  void SetUp() override {
    machine.Wire(1, &caller);
    pc::UartAt(1);
  }
};

TEST_F(BiosSerial, InitialiseSetsSpeedAndFormat) {
  struct Case {
    uint8_t al;
    uint32_t bps;
    uint8_t lcr;
  };
  // The top three bits of AL choose the speed and the low five become the line control value: A3h
  // is 101 00011, giving 2400 bps and 03h.
  const Case cases[] = {{0xA3, 2400, 0x03}, {0xFF, 9600, 0x1F}, {0x1A, 110, 0x1A}, {0x43, 300, 0x03}};
  for (const Case& c : cases) {
    pc::Registers r = Int14(0x00, c.al);
    EXPECT_EQ(caller.Speed(), c.bps) << int(c.al);
    EXPECT_EQ(caller.LineControl(), c.lcr) << int(c.al);
    EXPECT_EQ(r.AH(), 0x60);
    EXPECT_EQ(r.AL(), 0xB0);
    EXPECT_EQ(pc::PortIn(0x3F9), 0);  // interrupts of the UART off
  }
}

TEST_F(BiosSerial, TransmitRaisesDtrAndRtsAndKeepsOut2) {
  pc::PortOut(0x3FC, 0x08);
  pc::Registers r = Int14(0x01, 'Z');
  EXPECT_EQ(caller.Take(), "Z");
  EXPECT_EQ(r.AH() & 0x80, 0);
  EXPECT_EQ(r.AL(), 'Z');
  // DTR (01h) and RTS (02h) are added to the 08h already there, giving 0Bh.
  EXPECT_EQ(pc::PortIn(0x3FC), 0x0B);
  EXPECT_TRUE(caller.Dtr() && caller.Rts());
}

TEST_F(BiosSerial, ReceiveReportsTheByteAndItsErrors) {
  caller.Write("x", pc::LineParityError);
  pc::PumpDevices();
  pc::Registers r = Int14(0x02, 0);
  EXPECT_EQ(r.AL(), 'x');
  EXPECT_EQ(r.AH(), 0x04);
}

TEST_F(BiosSerial, StatusAndPortsBeyondTheList) {
  // The UART must see the carrier present first, or its loss would not count as a change: 38h is
  // DSR (20h), CTS (10h) and carrier changed (08h).
  pc::PumpDevices();
  caller.SetCarrier(false);
  pc::PumpDevices();
  pc::Registers r = Int14(0x03, 0);
  EXPECT_EQ(r.AH(), 0x60);
  EXPECT_EQ(r.AL(), 0x38);
  // DX 4 is past the list, so AX comes back as it went in.
  r = Int14(0x03, 0x55, 4);
  EXPECT_EQ(r.AX, 0x0355);
  r = Int14(0x03, 0x55, 1);  // COM2 is listed but has nothing wired: an empty bus
  EXPECT_EQ(r.AX, 0xFFFF);
}

// The functions given to Start return nothing, so they leave their registers here; read it only
// once the program has ended.
pc::Registers result;
void SendZ() { result = Int14(0x01, 'Z'); }
void ReceiveOne() { result = Int14(0x02, 0); }

TEST_F(BiosSerial, TransmitWaitsForCtsUntilItsTimeout) {
  caller.SetCts(false);
  pc::PumpDevices();  // the UART sees the modem line at the next pump
  machine.Start(SendZ);
  EXPECT_FALSE(machine.Ended());
  // Still waiting after 0.5 but ended by 1.5 in all: the timeout must lie between the two.
  machine.Advance(0.5);
  EXPECT_FALSE(machine.Ended());
  machine.Advance(1);
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(result.AH() & 0x80, 0x80);
  EXPECT_EQ(caller.Received(), "");
}

TEST_F(BiosSerial, TransmitGoesOnWhenCtsComes) {
  caller.SetCts(false);
  pc::PumpDevices();  // the UART sees the modem line at the next pump
  machine.Start(SendZ);
  EXPECT_FALSE(machine.Ended());
  caller.SetCts(true);
  machine.RunUntilIdle();
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(result.AH() & 0x80, 0);
  EXPECT_EQ(caller.Received(), "Z");
}

TEST_F(BiosSerial, ReceiveTimesOut) {
  machine.Start(ReceiveOne);
  machine.Advance(2);
  ASSERT_TRUE(machine.Ended());
  EXPECT_EQ(result.AH() & 0x80, 0x80);
}

pc::Registers Int15(uint8_t ah) {
  pc::Registers r;
  r.SetAH(ah);
  pc::Intr(0x15, r);
  return r;
}

TEST(SystemConfiguration, ModelsAndTheConfigurationCall) {
  struct Case {
    sim::PcModel model;
    bool answered;
  };
  const Case cases[] = {{sim::PcAt, true},       {sim::PcXt, false},      {sim::PcOriginal, false},
                        {sim::Ps2Model30, true}, {sim::Ps2Model50, true}, {sim::Ps2Model80, true}};
  for (const Case& c : cases) {
    sim::Machine machine;
    sim::UseModel(c.model);
    EXPECT_EQ(pc::PeekB(0xF000, 0xFFFE), c.model.Model);
    pc::Registers r = Int15(0xC0);
    EXPECT_EQ((r.Flags & pc::CarryFlag) == 0, c.answered);
    if (c.answered) {
      EXPECT_EQ(r.AH(), 0);
      // The table at ES:BX opens with a length word, which puts the model at offset 2 and the
      // submodel at 3.
      EXPECT_EQ(pc::PeekB(r.ES, uint16_t(r.BX + 2)), c.model.Model);
      EXPECT_EQ(pc::PeekB(r.ES, uint16_t(r.BX + 3)), c.model.Submodel);
    } else {
      EXPECT_EQ(r.AH(), 0x86);
    }
    EXPECT_EQ(pc::UartConfiguration(3).Base, c.model.Ps2Ports ? 0x3220 : 0x3E8);
  }
}

TEST(SystemConfiguration, OtherFunctionsAreUnsupported) {
  sim::Machine machine;
  pc::Registers r;
  r.AX = 0x1022;  // a multitasker's question: plain BIOS has no answer
  pc::Intr(0x15, r);
  EXPECT_TRUE(r.Flags & pc::CarryFlag);
  EXPECT_EQ(r.BX, 0);
}

}  // namespace
