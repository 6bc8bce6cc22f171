/*
 * Checks port routines that work on plain data, with no line opened. The fixture's handle points
 * at its own zeroed record, so a test sets the fields a routine reads and then looks at what it
 * wrote. Hook leaves its arguments in variables outside the fixture, so the call count has to be
 * zeroed before each use.
 */
#include <gtest/gtest.h>

#include "door/serial/port_driver.h"
#include "sim/machine.h"

using door::Int14RaisePortError;
using door::PortError;
using door::PortHandle;
using door::PortRecord;
using door::SpeedCode;
using door::TerminatorSet;
using door::UartRaisePortError;

namespace {

struct PortShared : ::testing::Test {
  sim::Machine machine;
  PortRecord record{};
  PortHandle handle = &record;
};

uint32_t hookData;
uint16_t hookCode;
int hookCalls;
void Hook(uint32_t data, uint16_t code) {
  hookData = data;
  hookCode = code;
  ++hookCalls;
}

TEST_F(PortShared, ErrorReportingRulesOfTheDrivers) {
  struct Case {
    void (*raise)(PortHandle, uint16_t);
    bool hook, plain;
    uint16_t stored;
  };
  // A plain code is the full one less 10000: 12922 becomes 2922. UartRaisePortError takes it off
  // whenever PlainCodes is set, Int14RaisePortError only when a hook is set as well. The hook is
  // given the full 12922 either way.
  const Case cases[] = {
      {UartRaisePortError, false, false, 12922}, {UartRaisePortError, false, true, 2922},
      {UartRaisePortError, true, true, 2922},    {Int14RaisePortError, false, true, 12922},
      {Int14RaisePortError, true, true, 2922},   {Int14RaisePortError, true, false, 12922},
  };
  for (const Case& c : cases) {
    hookCalls = 0;
    record.ErrorHook = c.hook ? Hook : nullptr;
    record.ErrorHookData = 77;
    record.PlainCodes = c.plain;
    c.raise(handle, 12922);
    EXPECT_EQ(PortError, c.stored);
    EXPECT_EQ(hookCalls, c.hook ? 1 : 0);
    if (c.hook) {
      EXPECT_EQ(hookData, 77u);
      EXPECT_EQ(hookCode, 12922);
    }
  }
}

TEST_F(PortShared, SpeedCodes) {
  // 119 and 2401 get the codes of 110 and 2400, so the match is not exact; 14400 has no code.
  const std::pair<int32_t, int> cases[] = {{110, 0},   {300, 2},    {2400, 5},    {9600, 7},
                                           {19200, 8}, {38400, 9},  {57600, 10},  {115200, 12},
                                           {50, 13},   {134, 15},   {1800, 17},   {119, 0},
                                           {2401, 5},  {14400, -1}, {0, -1},      {-110, -1}};
  for (auto [speed, want] : cases) {
    // 99 is no expected code, so a refusal must write the 0 itself.
    uint8_t code = 99;
    bool found = SpeedCode(speed, code);
    EXPECT_EQ(found, want >= 0) << speed;
    EXPECT_EQ(code, want >= 0 ? want : 0) << speed;
  }
}

TEST_F(PortShared, FoldTerminatorCase) {
  TerminatorSet set;
  set.Add('g');
  set.Add('W');
  set.Add('\r');
  FoldTerminatorCase(set);
  for (uint8_t c : {'g', 'G', 'W', 'w', '\r'}) EXPECT_TRUE(set.Has(c)) << c;
  for (uint8_t c : {'h', 'H', 'x', '\n', '-'}) EXPECT_FALSE(set.Has(c)) << c;
  TerminatorSet edge;
  // 80h less 20h adds 60h, which is not carried on down to 40h.
  edge.Add(0x80);
  FoldTerminatorCase(edge);
  EXPECT_TRUE(edge.Has(0x60));
  EXPECT_FALSE(edge.Has(0x40));
  TerminatorSet at;
  at.Add(0x40);
  FoldTerminatorCase(at);
  EXPECT_TRUE(at.Has(0x60));
  EXPECT_TRUE(at.Has(0x80));  // the first pass sees its own additions
}

TEST_F(PortShared, OptionsKeepTheProtectedBit) {
  record.Options = 0x0000;
  // Bit 1000h can be neither set nor cleared this way.
  SetPortOptions(handle, 0xFFFF);
  EXPECT_EQ(record.Options, 0xEFFF);
  record.Options = 0x1077;
  ClearPortOptions(handle, 0xFFFF);
  EXPECT_EQ(record.Options, 0x1000);
}

}  // namespace
