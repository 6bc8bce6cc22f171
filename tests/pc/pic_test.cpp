#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/pic.h"
#include "sim/machine.h"

namespace {

constexpr int Source = 20;  // a device of the test's own

std::vector<int> taken;  // vectors delivered, in order
template <int V>
void Record(pc::Registers&) {
  taken.push_back(V);
}
template <int Base, int... V>
void InstallRecorders(std::integer_sequence<int, V...>) {
  ((pc::SetIntVec(uint8_t(Base + V), Record<Base + V>)), ...);
}

struct Pic : ::testing::Test {
  sim::Machine machine;
  void SetUp() override {
    taken.clear();
    pc::Cli();
    pc::PortOut(0x21, 0x00);
    pc::PortOut(0xA1, 0x00);
    InstallRecorders<0x08>(std::make_integer_sequence<int, 8>{});
    InstallRecorders<0x70>(std::make_integer_sequence<int, 8>{});
    InstallRecorders<0x50>(std::make_integer_sequence<int, 8>{});
  }
  void Raise(int irq) { pc::SetIrqLevel(irq, Source, true); }
  void Lower(int irq) { pc::SetIrqLevel(irq, Source, false); }
  // Lets interrupts in for one safe point; the vectors taken (the handlers send no EOI).
  std::vector<int> Deliver() {
    taken.clear();
    pc::Sti();
    pc::Cli();
    return taken;
  }
  using V = std::vector<int>;
};

TEST_F(Pic, RisingEdgeLatchesARequestThatMaskAndPriorityGate) {
  Raise(4);
  pc::PortOut(0x21, 0x10);
  EXPECT_EQ(Deliver(), V{});
  pc::PortOut(0x21, 0x00);
  EXPECT_EQ(Deliver(), V{0x0C});
  EXPECT_EQ(pc::Pics[0].Isr, 0x10);
  // Still high but no new edge: nothing more. A lower priority waits; a higher one comes.
  EXPECT_EQ(Deliver(), V{});
  Raise(5);
  EXPECT_EQ(Deliver(), V{});
  Raise(3);
  EXPECT_EQ(Deliver(), V{0x0B});
  pc::PortOut(0x20, 0x20);  // non-specific: the highest in service (IRQ 3)
  EXPECT_EQ(pc::Pics[0].Isr, 0x10);
  EXPECT_EQ(Deliver(), V{});
  pc::PortOut(0x20, 0x20);
  EXPECT_EQ(Deliver(), V{0x0D});
}

TEST_F(Pic, ARequestWithdrawnBeforeItIsTakenIsGone) {
  Raise(4);
  Lower(4);
  EXPECT_EQ(pc::Pics[0].Irr & 0x10, 0);
  EXPECT_EQ(Deliver(), V{});
}

TEST_F(Pic, SharedLineIsHighWhileAnySourceHoldsIt) {
  pc::SetIrqLevel(4, 1, true);
  pc::SetIrqLevel(4, 2, true);
  pc::SetIrqLevel(4, 1, false);
  EXPECT_TRUE(pc::InterruptRequested());
  pc::SetIrqLevel(4, 2, false);
  EXPECT_FALSE(pc::InterruptRequested());
}

TEST_F(Pic, CascadeOnIrq2) {
  Raise(10);
  pc::PortOut(0x21, 0x04);  // cascade masked: nothing reaches the processor
  EXPECT_EQ(Deliver(), V{});
  pc::PortOut(0x21, 0x00);
  EXPECT_EQ(Deliver(), V{0x72});
  EXPECT_EQ(pc::Pics[0].Isr, 0x04);
  EXPECT_EQ(pc::Pics[1].Isr, 0x04);
  Lower(10);
  // An end of interrupt to the first controller only leaves the second in service.
  pc::PortOut(0x20, 0x20);
  Raise(10);
  EXPECT_EQ(Deliver(), V{});
  pc::PortOut(0xA0, 0x20);
  EXPECT_EQ(Deliver(), V{0x72});
}

TEST_F(Pic, CommandPortReadsRequestsOrInService) {
  Raise(6);
  EXPECT_EQ(pc::PortIn(0x20) & 0x40, 0x40);
  pc::PortOut(0x20, 0x0B);
  EXPECT_EQ(pc::PortIn(0x20), 0x00);
  EXPECT_EQ(Deliver(), V{0x0E});
  EXPECT_EQ(pc::PortIn(0x20), 0x40);
  pc::PortOut(0x20, 0x66);  // specific end of interrupt for IRQ 6
  EXPECT_EQ(pc::PortIn(0x20), 0x00);
  pc::PortOut(0x20, 0x0A);
  Raise(7);
  EXPECT_EQ(pc::PortIn(0x20), 0x80);
}

TEST_F(Pic, InitialisationSetsTheVectorBase) {
  pc::PortOut(0x20, 0x11);  // edge, cascade, initialisation word 4 follows
  pc::PortOut(0x21, 0x50);
  pc::PortOut(0x21, 0x04);
  pc::PortOut(0x21, 0x01);
  EXPECT_EQ(pc::PortIn(0x21), 0x00);
  pc::PortOut(0x21, 0xEF);
  EXPECT_EQ(pc::PortIn(0x21), 0xEF);
  Raise(4);
  EXPECT_EQ(Deliver(), V{0x54});
}

TEST_F(Pic, BiosMasksAtStart) {
  sim::Machine fresh;
  EXPECT_EQ(pc::PortIn(0x21), 0xB8);
  EXPECT_EQ(pc::PortIn(0xA1), 0x9D);
}

int handled;
bool flagInHandler;
void Handler(pc::Registers&) {
  ++handled;
  flagInHandler = pc::InterruptsEnabled();
}

TEST_F(Pic, DeliveredAtTheNextSafePointWithTheFlagSet) {
  pc::SetIntVec(0x0C, Handler);
  handled = 0;
  Raise(4);
  pc::PortIn(0x80);  // flag clear: nothing
  EXPECT_EQ(handled, 0);
  pc::Sti();
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(flagInHandler);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

// A handler of IRQ 2 as software for the PC installs it: at vector 0Ah, ending the interrupt at
// the first controller.
void Irq2Handler(pc::Registers&) {
  ++handled;
  pc::PortOut(0x20, 0x20);
}

TEST(PicBios, Irq2ReachesVector0AhAndEndsAtBothControllers) {
  sim::Machine m;
  pc::Cli();
  pc::PortOut(0x21, 0x00);
  pc::PortOut(0xA1, 0x00);
  pc::SetIntVec(0x0A, Irq2Handler);
  pc::SetIntVec(0x0B, Handler);
  handled = 0;
  for (int round = 1; round <= 2; ++round) {
    pc::SetIrqLevel(2, Source, true);
    pc::Sti();
    pc::Cli();
    pc::SetIrqLevel(2, Source, false);
    EXPECT_EQ(handled, round);
    EXPECT_EQ(pc::Pics[0].Isr, 0);
    EXPECT_EQ(pc::Pics[1].Isr, 0);
  }
  // Nothing is left in service: IRQ 3 still comes.
  pc::SetIrqLevel(3, Source, true);
  pc::Sti();
  EXPECT_EQ(handled, 3);
}

TEST(PicDeathTest, AcknowledgingWithInterruptsOffIsAFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        sim::Machine m;
        pc::PortOut(0x21, 0);
        pc::SetIrqLevel(4, Source, true);
        pc::Cli();
        pc::AcknowledgeInterrupt();
      },
      "interrupts off");
}

}  // namespace
