/*
 * Checks interrupt delivery, the BIOS tick counter, the exit chain, the heap and counted strings,
 * mostly on a fresh simulated machine for each test. Handlers and exit steps are plain functions,
 * so they report through file-level counters that each test using them must reset first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/counted_string.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"

namespace {

int calls;
void CountingHandler(pc::Registers& r) {
  ++calls;
  r.AX = 0x1234;
}

TEST(Cpu, SoftwareInterruptGoesThroughTheVectorTable) {
  sim::Machine m;
  calls = 0;
  pc::Registers r;
  pc::Intr(0x60, r);  // nothing installed: returns unchanged
  EXPECT_EQ(r.AX, 0);
  pc::SetIntVec(0x60, CountingHandler);
  pc::FarPtr saved = pc::GetIntVec(0x60);
  pc::Intr(0x60, r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.AX, 0x1234);
  // A vector takes four bytes, offset word first, so the segment of vector 60h lies at 60h * 4 + 2
  // = 182h.
  EXPECT_EQ(pc::PeekW(0, 0x60 * 4 + 2), pc::FarSeg(saved));
  pc::SetIntVec(0x60, pc::FarPtr(0));
  pc::Intr(0x60, r);
  EXPECT_EQ(calls, 1);
}

int pending;
void Isr(pc::Registers&) {
  EXPECT_FALSE(pc::InterruptsEnabled());
  ++calls;
}

TEST(Cpu, HardwareInterruptWaitsForTheFlag) {
  sim::Machine m;
  calls = 0;
  pending = 1;
  pc::SetIntVec(0x0C, Isr);
  pc::InterruptRequested = [] { return pending > 0; };
  // Hands out vector 0Ch once for the single pending request; after that it answers -1, meaning
  // none.
  pc::AcknowledgeInterrupt = [] { return pending-- > 0 ? 0x0C : -1; };
  pc::InterruptLine = true;  // this controller does not drive the line
  pc::Cli();
  pc::PortIn(0x3F8);
  EXPECT_EQ(calls, 0);
  // The request held back during the port read must be delivered before Sti returns, and only
  // once.
  pc::Sti();
  EXPECT_EQ(calls, 1);
}

TEST(Cpu, TickCounterFollowsTheClock) {
  sim::Machine m;
  m.SetClock(2026, 3, 7, 0, 0, 0);
  EXPECT_EQ(pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter), 0u);
  m.SetClock(2026, 3, 7, 12, 0, 0);
  EXPECT_EQ(pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter), pc::TicksPerDay / 2);
  // A microsecond before midnight still rounds down to the day's last tick; the counter must not
  // reach TicksPerDay.
  m.SetClock(2026, 3, 7, 23, 59, 59, 999999);
  EXPECT_EQ(pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter), pc::TicksPerDay - 1);
}

int order[4];
int steps;
pc::ExitProcedure savedA, savedB;
// Each step puts back the procedure saved when it was installed, which hands control down the
// chain: StepB restores StepA, StepA restores the original, so order becomes 2, 1.
void StepA() { pc::ExitProc = savedA; order[steps++] = 1; }
void StepB() { pc::ExitProc = savedB; order[steps++] = 2; }
void EntryWithError() {
  savedA = pc::ExitProc; pc::ExitProc = StepA;
  savedB = pc::ExitProc; pc::ExitProc = StepB;
  pc::RunError(5);
}

TEST(Runtime, ExitChainRunsInReverseOnceThenReportsTheError) {
  sim::Machine m;
  steps = 0;
  m.Start(EntryWithError);
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 5);
  ASSERT_EQ(steps, 2);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0], "Runtime error 5");
}

void EntryThatWaits() {
  pc::Registers r;
  r.SetAH(0x00);
  pc::Intr(0x16, r);  // waits for a key
  pc::Halt(r.AL());
}

TEST(SimMachine, ProgramWaitsForAKeyThenEnds) {
  sim::Machine m;
  m.Start(EntryThatWaits);
  EXPECT_FALSE(m.Ended());
  m.Advance(1000);  // a long wait costs nothing
  EXPECT_FALSE(m.Ended());
  m.Type("A");
  m.RunUntilIdle();
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 'A');
}

// The machine goes out of scope while its program is still blocked on the key, so its destruction
// has to end that wait.
TEST(SimMachine, AnUnfinishedScenarioIsUnwound) {
  sim::Machine m;
  m.Start(EntryThatWaits);
  EXPECT_FALSE(m.Ended());
}

TEST(Runtime, HeapIsBoundedAndNonFatalWhenAsked) {
  sim::Machine m;
  pc::HeapSize = 64;
  pc::HeapNonFatal = true;
  void* a = pc::GetMem(60);
  ASSERT_NE(a, nullptr);
  // Only 4 of the 64 bytes are left, so 8 do not fit; HeapNonFatal turns the failure into a null
  // pointer.
  EXPECT_EQ(pc::GetMem(8), nullptr);
  pc::FreeMem(a, 60);
  EXPECT_EQ(pc::MemAvail(), 64u);
}

// A program that ends (or is abandoned) with blocks still taken leaves them to DOS: the next
// load takes them back, so that many programs run in one process leak nothing (the sanitized
// build checks this at the end of the test program).
void EntryThatKeepsABlock() {
  pc::HeapNonFatal = true;
  ASSERT_NE(pc::GetMem(1000), nullptr);
  pc::Halt(0);
}

TEST(Runtime, BlocksLeftByAProgramAreTakenBackAtTheNextLoad) {
  for (int run = 0; run < 3; ++run) {
    sim::Machine m;
    m.Start(EntryThatKeepsABlock);
    ASSERT_TRUE(m.RunToEnd(1));
    // The same figure in every run shows that nothing piles up: a block kept from the first run
    // would leave 2000 bytes missing in the second.
    EXPECT_EQ(pc::MemAvail(), pc::DefaultHeapSize - 1000);
  }
  sim::Machine next;
  EXPECT_EQ(pc::MemAvail(), pc::DefaultHeapSize);
}

}  // namespace

namespace {
TEST(CountedString, ACountBeyondTheFieldNeverReachesPastIt) {
  struct {
    pc::CountedString<4> text;
    char after[8];
  } record;
  std::memset(static_cast<void*>(&record), 'x', sizeof record);
  record.text.Count = 200;  // as a broken file may hold it
  EXPECT_EQ(record.text.Length(), 4);
  EXPECT_EQ(record.text.View().size(), 4u);
  // The string already counts as full at 4, so the append adds nothing and the neighbouring bytes
  // keep their 'x'.
  record.text += "abc";
  EXPECT_EQ(record.text.Length(), 4);
  EXPECT_EQ(record.after[0], 'x');
}
}  // namespace
