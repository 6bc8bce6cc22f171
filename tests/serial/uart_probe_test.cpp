/*
 * Checks how the driver finds a port's address and interrupt, recognises the UART chip there, and
 * saves and restores its registers. The resource tests fill or select entries in the shared COM
 * tables and read them back, those for the third and fourth ports building a new simulated machine
 * for each case. The probe tests use the fixture's machine instead: they write COM1's registers
 * directly, call the driver, then compare the simulated chip or the registers with what was there
 * before. Several register writes depend on their order, because the divisor shares addresses with
 * the data and interrupt enable registers.
 */
#include "pc/bios/system_config.h"
#include "sim/pc_models.h"
#include "tests/serial/serial_fixture.h"

using door::ApplyCom34Selection;
using door::Com34Selection;
using door::ComBaseTable;
using door::ComIrqTable;
using door::ComVectorTable;
using door::DetectUartType;
using door::IsPs2Machine;
using door::PortError;
using door::PortHandle;
using door::SetUartFifo;
using door::Uart16450;
using door::Uart16550;
using door::Uart16550A;
using door::Uart8250B;
using door::UartIerWritable;
using door::UartNone;
using door::UartPlausible;
using door::UartSetComResources;
using door::UartSnapshot;
using door::UartType;

namespace {

using UartProbe = SerialTest;
using pc::UartKind;

// A zero argument is filled in. IRQ and vector are derived from each other: IRQ 7 gives 8 + 7 =
// 0x0F, IRQ 10 on the second controller gives 0x70 + 2 = 0x72, and vector 0x75 gives back IRQ 13.
// If both are given they stand unrelated, as 5 with 0x60; if both are zero the port gets its
// default pair, as index 6 does.
TEST_F(UartProbe, SetComResources) {
  struct Case {
    uint8_t index;
    uint16_t base;
    uint8_t irq, vector;
    uint16_t wantBase;
    uint8_t wantIrq, wantVector;
  };
  const Case cases[] = {
      {0, 0, 10, 0, 0x3F8, 10, 0x72},     {1, 0, 0, 0x0B, 0x2F8, 3, 0x0B},
      {1, 0, 0, 0x0D, 0x2F8, 5, 0x0D},    {0, 0, 0, 0x75, 0x3F8, 13, 0x75},
      {4, 0x1234, 7, 0, 0x1234, 7, 0x0F}, {5, 0, 5, 0x60, 0x4228, 5, 0x60},
      {6, 0, 0, 0, 0x5220, 3, 0x0B},
  };
  for (const Case& c : cases) {
    // A stale error, so that the zero expected below proves the call clears it.
    PortError = 99;
    UartSetComResources(c.index, c.base, c.irq, c.vector);
    EXPECT_EQ(PortError, 0);
    EXPECT_EQ(ComBaseTable[c.index], c.wantBase) << int(c.index);
    EXPECT_EQ(ComIrqTable[c.index], c.wantIrq) << int(c.index);
    EXPECT_EQ(ComVectorTable[c.index], c.wantVector) << int(c.index);
  }
  // Setting indexes 0, 1, 4, 5 and 6 has left the selection at 2, choice by machine; only an
  // explicit setting of the third or fourth port may switch that off.
  EXPECT_EQ(Com34Selection, 2);
  UartSetComResources(2, 0x3E8, 5, 0);
  EXPECT_EQ(Com34Selection, 3);  // index 2 and 3 are no longer replaced at open
  ApplyCom34Selection(2);
  EXPECT_EQ(ComIrqTable[2], 5);
}

// Selection 0 forces the PS/2 addresses, 1 the AT ones, 2 lets the machine model decide and 3
// keeps what the tables hold.
TEST(UartResources, ThirdAndFourthPortAddresses) {
  struct Case {
    const char* name;
    sim::PcModel model;
    uint8_t selection;
    uint16_t base2, base3;
    uint8_t irq2;
  };
  const Case cases[] = {
      {"PS/2 model 50, chosen by the machine", sim::Ps2Model50, 2, 0x3220, 0x3228, 3},
      {"PS/2 model 30", sim::Ps2Model30, 2, 0x3220, 0x3228, 3},
      {"AT, chosen by the machine", sim::PcAt, 2, 0x3E8, 0x2E8, 4},
      {"XT", sim::PcXt, 2, 0x3E8, 0x2E8, 4},
      {"PS/2 addresses forced on an AT", sim::PcAt, 0, 0x3220, 0x3228, 3},
      {"AT addresses forced on a PS/2", sim::Ps2Model80, 1, 0x3E8, 0x2E8, 4},
      {"tables kept", sim::Ps2Model50, 3, 0x1111, 0x2222, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    sim::UseModel(c.model);
    // Marker values that differ from both standard sets, so an entry left alone can be told from
    // one rewritten.
    ComBaseTable[2] = 0x1111;
    ComBaseTable[3] = 0x2222;
    ComIrqTable[2] = 9;
    Com34Selection = c.selection;
    ApplyCom34Selection(2);
    ApplyCom34Selection(3);
    // Index 1 is outside the choice: the second port must keep 0x2F8 whatever the selection.
    ApplyCom34Selection(1);
    EXPECT_EQ(ComBaseTable[2], c.base2);
    EXPECT_EQ(ComBaseTable[3], c.base3);
    EXPECT_EQ(ComIrqTable[2], c.irq2);
    // Under selection 3 these entries are not written, and the test has put no known values in
    // them to compare.
    if (c.selection != 3) {
      EXPECT_EQ(ComVectorTable[2], c.irq2 + 8);
      EXPECT_EQ(ComIrqTable[3], 3);
      EXPECT_EQ(ComVectorTable[3], 0x0B);
    }
    EXPECT_EQ(ComBaseTable[1], 0x2F8);
  }
}

int configCalls;
pc::FarPtr biosInt15;
// Counts the call and passes the same registers on to the BIOS handler, so the caller still gets
// the real answer.
void CountingInt15(pc::Registers& r) {
  ++configCalls;
  pc::InterruptHandler bios = pc::HandlerAt(biosInt15);
  bios(r);
}

// Models 0xFF and 0xFE are ruled out without a configuration call. Model 0xFC is shared by ATs and
// PS/2s, so the submodel decides: 3 is an AT, 4 a PS/2. A call that fails counts as no PS/2.
TEST(UartResources, IsPs2Machine) {
  struct Case {
    const char* name;
    uint8_t model, submodel;
    bool configCall;
    bool ps2;
    int calls;
  };
  const Case cases[] = {
      {"PC: no configuration call", 0xFF, 0, false, false, 0},
      {"XT: no configuration call", 0xFE, 0, false, false, 0},
      {"AT", 0xFC, 0x00, true, false, 1},
      {"AT with submodel 3", 0xFC, 0x03, true, false, 1},
      {"PS/2 model 50", 0xFC, 0x04, true, true, 1},
      {"PS/2 model 30", 0xFA, 0x00, true, true, 1},
      {"PS/2 model 80", 0xF8, 0x00, true, true, 1},
      {"submodel with bit 7", 0xF8, 0x80, true, false, 1},
      {"AT whose BIOS has no configuration call", 0xFC, 0x00, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine m;
    pc::SetSystemModel(c.model, c.submodel, c.configCall);
    // The old vector must be fetched before it is replaced, or the counting handler would call
    // itself without end.
    biosInt15 = pc::GetIntVec(0x15);
    pc::SetIntVec(0x15, CountingInt15);
    configCalls = 0;
    EXPECT_EQ(IsPs2Machine(), c.ps2);
    EXPECT_EQ(configCalls, c.calls);
  }
}

// Port numbers start at 1 and table indexes at 0, so port 3 opens with the entries at index 2.
TEST(UartResources, PortOpensAtTheMachinesThirdPortAddress) {
  for (bool ps2 : {true, false}) {
    sim::Machine m;
    sim::Caller line;
    sim::UseModel(ps2 ? sim::Ps2Model50 : sim::PcAt);
    PortHandle p = OpenOnOwnMachine(m, 3, &line, 100);
    ASSERT_EQ(PortError, 0);
    EXPECT_EQ(p->BaseAddress, ps2 ? 0x3220 : 0x3E8);
    EXPECT_EQ(p->Irq, ps2 ? 3 : 4);
    ClosePort(p);
  }
}

// Only the FIFO's on or off state survives detection. The trigger level does not: 0x41 sets it to
// 4, and it is 14 afterwards.
TEST_F(UartProbe, DetectUartTypeLeavesTheFifoAsFound) {
  struct Case {
    UartKind kind;
    uint8_t fcr;  // as found
    UartType type;
    bool fifoAfter;
    uint8_t triggerAfter;
  };
  const Case cases[] = {
      {UartKind::Uart8250B, 0x00, Uart8250B, false, 1},
      {UartKind::Uart16450, 0x00, Uart16450, false, 1},
      {UartKind::Uart16550, 0x00, Uart16550, false, 14},
      {UartKind::Uart16550A, 0x00, Uart16550A, false, 14},
      {UartKind::Uart16550A, 0x41, Uart16550A, true, 14},  // a FIFO found on stays on
  };
  for (const Case& c : cases) {
    pc::ConfigureUart(1, 0x3F8, 4, c.kind);
    pc::PortOut(0x3FA, c.fcr);
    // A marker in the scratch register, which detection must put back; the 8250B has no such
    // register and is skipped in the check below.
    pc::PortOut(0x3FF, 0x5A);
    EXPECT_EQ(DetectUartType(0x3F8, true), c.type) << int(c.type);
    EXPECT_EQ(pc::UartAt(1).FifoOn, c.fifoAfter) << int(c.type);
    if (c.fifoAfter) {
      EXPECT_EQ(pc::UartAt(1).Trigger, c.triggerAfter);
    }
    if (c.kind != UartKind::Uart8250B) {
      EXPECT_EQ(pc::PortIn(0x3FF), 0x5A);
    }
    pc::PortOut(0x3FA, 0);
  }
  EXPECT_EQ(DetectUartType(0x2F8, true), UartNone);  // nothing wired to COM2
  EXPECT_FALSE(UartPlausible(0x2F8));
}

TEST_F(UartProbe, APlausibleUartNeedsAWritableIer) {
  EXPECT_TRUE(UartPlausible(0x3F8));
  EXPECT_TRUE(UartIerWritable(0x3F8));
  pc::PortOut(0x3F9, 0x05);
  EXPECT_TRUE(UartIerWritable(0x3F8));
  EXPECT_EQ(pc::PortIn(0x3F9), 0x05);  // put back
}

// A level between two the chip offers is rounded down, so 7 gives 4 and 13 gives 8; below 4 it
// becomes 1, and above 14 it stays 14.
TEST_F(UartProbe, FifoTriggerLevels) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 1}, {3, 1}, {4, 4}, {7, 4}, {8, 8}, {13, 8}, {14, 14}, {200, 14}};
  for (auto [level, trigger] : cases) {
    SetUartFifo(0x3F8, true, level);
    EXPECT_TRUE(pc::UartAt(1).FifoOn);
    EXPECT_EQ(pc::UartAt(1).Trigger, trigger) << int(level);
  }
  SetUartFifo(0x3F8, false, 8);
  EXPECT_FALSE(pc::UartAt(1).FifoOn);
}

TEST_F(UartProbe, SnapshotAndApply) {
  pc::FarPtr bbs = pc::MakeFar(0x2000, 0x0100);
  pc::SetIntVec(0x0C, bbs);
  pc::PortOut(0x3FA, 0x41);  // FIFO on, trigger 4
  pc::PortOut(0x3F9, 0x01);
  // Bit 7 of the line control register turns 0x3F8 and 0x3F9 into the divisor, so the enables had
  // to be written before this. Writing 0x1A afterwards clears the bit and returns both addresses
  // to normal use.
  pc::PortOut(0x3FB, 0x80);
  pc::PortOut(0x3F8, 0x0C);
  pc::PortOut(0x3F9, 0x00);
  pc::PortOut(0x3FB, 0x1A);
  pc::PortOut(0x3FC, 0x09);
  UartSnapshot s;
  SnapshotUart(0x3F8, s);
  EXPECT_EQ(s.Ier, 0x01);
  EXPECT_EQ(s.Mcr, 0x09);
  EXPECT_EQ(s.Lcr, 0x1A);
  EXPECT_EQ(s.DivisorLow, 0x0C);
  EXPECT_EQ(s.DivisorHigh, 0x00);
  // The FIFO control register cannot be read back. The snapshot knows from these two bits that the
  // FIFO is on, but not its trigger level, which is why restoring gives 8 and not the 4 set above.
  EXPECT_EQ(s.FifoState & 0xC0, 0xC0);
  EXPECT_EQ(s.Vector, bbs);
  // Everything changed, then put back.
  pc::SetIntVec(0x0C, pc::MakeFar(0x3000, 0));
  pc::PortOut(0x3FA, 0x00);
  pc::PortOut(0x3F9, 0x0F);
  pc::PortOut(0x3FB, 0x83);
  pc::PortOut(0x3F8, 0x01);
  pc::PortOut(0x3FB, 0x03);
  pc::PortOut(0x3FC, 0x03);
  ApplyUartSnapshot(0x3F8, s);
  const pc::Uart& u = pc::UartAt(1);
  EXPECT_EQ(u.Ier, 0x01);
  EXPECT_EQ(u.Mcr, 0x09);
  EXPECT_EQ(u.Lcr, 0x1A);
  EXPECT_EQ(u.Dll, 0x0C);
  EXPECT_TRUE(u.FifoOn);
  EXPECT_EQ(u.Trigger, 8);  // found with trigger 4, restored with 8
  EXPECT_EQ(pc::GetIntVec(0x0C), bbs);
  // Divisor 0x0C is 12, and 115200 / 12 = 9600.
  EXPECT_EQ(caller.Speed(), 9600u);
  // A FIFO found off stays off.
  pc::PortOut(0x3FA, 0x00);
  SnapshotUart(0x3F8, s);
  pc::PortOut(0x3FA, 0xC1);
  ApplyUartSnapshot(0x3F8, s);
  EXPECT_FALSE(u.FifoOn);
}

// The vector is looked up through the COM tables. For a base they do not hold it is saved as 0,
// and applying such a snapshot must leave the interrupt table alone, here the entry of the UART's
// own IRQ 5.
TEST_F(UartProbe, SnapshotOfAnAddressOutsideTheTablesHasNoVector) {
  sim::Caller other;
  machine.Wire(5, &other);
  pc::ConfigureUart(5, 0x0500, 5, UartKind::Uart16450);
  pc::SetIntVec(0x0D, pc::MakeFar(0x4000, 0));
  UartSnapshot s;
  SnapshotUart(0x0500, s);
  EXPECT_EQ(s.Vector, 0u);
  ApplyUartSnapshot(0x0500, s);
  EXPECT_EQ(pc::GetIntVec(0x0D), pc::MakeFar(0x4000, 0));
}

TEST_F(UartProbe, TheDoorsSnapshotAtOpeningAndExit) {
  // Port opening and exit as the door runs them, on a 16550A found with its FIFO off.
  Open();
  // Taken after opening, so the exit puts back the registers of the open port, not those from
  // before it.
  UartSnapshot door;
  SaveUartState(port, door);
  SetModemLines(port, true, true);
  ASSERT_EQ(DetectUartType(PortBaseAddress(port), false), Uart16550A);
  SetUartFifo(PortBaseAddress(port), true, 8);
  caller.Write("some bytes through the FIFO");
  Settle();
  EXPECT_EQ(Drain(), "some bytes through the FIFO");
  FlushOutput(port);
  RestoreUartState(port, door);
  EXPECT_FALSE(pc::UartAt(1).FifoOn);
  EXPECT_EQ(pc::PortIn(0x3F9), door.Ier);
  EXPECT_EQ(pc::PortIn(0x3FC), door.Mcr);
}

}  // namespace
