// Multitasker detection against machines that answer the probes as plain DOS, an OS/2 DOS
// box, Windows and DESQview, and the cadence of the idle step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/util/multitasker.h"
#include "pc/cpu/cpu.h"
#include "sim/machine.h"

using door::DetectMultitasker;
using door::GiveUpTimeSlice;
using door::IdleCount;
using door::IdleStep;
using door::MultitaskerBanner;
using door::MultitaskerKind;
using door::MultitaskerName;

namespace {

enum Env { PlainDos, Os2, Windows, DesqView };
Env env;
// The handlers below append to this in call order, so a test can check which interrupts were
// raised and in what sequence. It outlives a test and must be cleared before each measurement.
std::vector<std::string> calls;  // "21:3001", "2F:160A", ...

// Interrupt number in two hex digits and AX in four: 0x21 with 0x3001 gives "21:3001", which with
// its terminator fits the 16 bytes.
std::string Name(uint8_t n, uint16_t ax) {
  char s[16];
  std::snprintf(s, sizeof s, "%02X:%04X", n, ax);
  return s;
}

// The request is logged before AX is overwritten with the answer; otherwise the log would show the
// reply.
void Int21(pc::Registers& r) {
  calls.push_back(Name(0x21, r.AX));
  // 0x0014 reads as version 20.0, 0x1606 as 6.22. The next test sees this new AX, whose AH is 0x00
  // or 0x16, so it does not fire as well.
  if (r.AX == 0x3001) r.AX = env == Os2 ? 0x0014 : 0x1606;  // major in AL, minor in AH
  // CX and DX hold the letters "DESQ" in place of a date. AL 0 accepts them, and 0xFF is the
  // refusal DOS gives an invalid date.
  if (r.AH() == 0x2B) r.SetAL(env == DesqView && r.CX == 0x4445 && r.DX == 0x5351 ? 0x00 : 0xFF);
}
// Outside Windows AX comes back unchanged, which is how an unanswered multiplex call looks.
void Int2F(pc::Registers& r) {
  calls.push_back(Name(0x2F, r.AX));
  if (r.AX == 0x160A && env == Windows) r.AX = 0;
}
void Int15(pc::Registers& r) { calls.push_back(Name(0x15, r.AX)); }

void Install(Env e) {
  env = e;
  calls.clear();
  pc::SetIntVec(0x21, Int21);
  pc::SetIntVec(0x2F, Int2F);
  pc::SetIntVec(0x15, Int15);
}

// Yield is null where giving up the slice must raise no interrupt.
struct Case {
  Env Environment;
  uint8_t Kind;
  const char* Name;
  std::vector<std::string> Probes;
  const char* Yield;
};

TEST(Multitasker, DetectionStopsAtTheFirstProbeThatAnswers) {
  // Plain DOS and DESQview see the same three probes, so only the answer to the last tells them
  // apart.
  const Case cases[] = {
      {PlainDos, 0, "", {"21:3001", "2F:160A", "21:2B01"}, nullptr},
      {Os2, 1, "OS/2", {"21:3001"}, "2F:1680"},
      {Windows, 3, "WIN", {"21:3001", "2F:160A"}, "2F:1680"},
      {DesqView, 2, "DV", {"21:3001", "2F:160A", "21:2B01"}, "15:1000"},
  };
  for (const Case& c : cases) {
    sim::Machine m;
    Install(c.Environment);
    DetectMultitasker();
    EXPECT_EQ(MultitaskerKind, c.Kind);
    EXPECT_EQ(MultitaskerName().Str(), c.Name);
    EXPECT_EQ(calls, c.Probes) << c.Name;
    // Drops the probes, leaving just what the yield raises.
    calls.clear();
    GiveUpTimeSlice();
    EXPECT_EQ(calls, c.Yield ? std::vector<std::string>{c.Yield} : std::vector<std::string>{}) << c.Name;
    // A banner is 33 characters between two frame bars, 35 in all.
    EXPECT_EQ(MultitaskerBanner().Length(), c.Kind ? 35 : 0);
  }
}

TEST(Multitasker, NamesAndBannerLinesByKind) {
  struct Kind {
    uint8_t Value;
    const char* Name;
    const char* Banner;
  } kinds[] = {
      {0, "", ""},
      {1, "OS/2", "\xb3  Running in an OS/2 Dos Window  \xb3"},
      {2, "DV", "\xb3   Using Time Slicing Routines   \xb3"},
      {3, "WIN", "\xb3      Running under Windows      \xb3"},
      {4, "2DOS", "\xb3     Running with Double Dos     \xb3"},
      {5, "", ""},
  };
  for (const Kind& k : kinds) {
    sim::Machine m;
    // Set directly, without detection, to reach kind 4 and the unknown kind 5, which must give
    // empty texts.
    MultitaskerKind = k.Value;
    EXPECT_EQ(MultitaskerName().Str(), k.Name) << int(k.Value);
    EXPECT_EQ(MultitaskerBanner().Str(), k.Banner) << int(k.Value);
  }
}

// DoubleDOS is never detected, but a kind 4 gives its slice away as DoubleDOS does.
TEST(Multitasker, DoubleDosYieldsThroughDos) {
  sim::Machine m;
  Install(PlainDos);
  // Set after Install, with no DetectMultitasker call, which would replace the kind by what the
  // probes find.
  MultitaskerKind = 4;
  GiveUpTimeSlice();
  EXPECT_EQ(calls, std::vector<std::string>{"21:EE01"});
}

TEST(Multitasker, IdleStepYieldsOnEveryFiftiethPass) {
  sim::Machine m;
  Install(Windows);
  DetectMultitasker();
  calls.clear();
  std::vector<int> yields;
  for (int pass = 1; pass <= 300; ++pass) {
    size_t before = calls.size();
    IdleStep();
    if (calls.size() != before) yields.push_back(pass);
  }
  EXPECT_EQ(yields, (std::vector<int>{50, 100, 150, 200, 250, 300}));
  // The count rests at 50 after a yield and starts over on the next pass, rather than dropping to
  // 0 at once.
  EXPECT_EQ(IdleCount, 50);
}

TEST(Multitasker, WithoutOneTheIdleStepOnlyCounts) {
  sim::Machine m;
  Install(PlainDos);
  DetectMultitasker();
  calls.clear();
  for (int pass = 0; pass < 260; ++pass) IdleStep();
  EXPECT_TRUE(calls.empty());
  // Five full rounds of 50 and 10 more: the count starts over even when there is nobody to yield
  // to.
  EXPECT_EQ(IdleCount, 10);
  EXPECT_EQ(MultitaskerBanner().Length(), 0);
}

}  // namespace

namespace {

TEST(Multitasker, TheEmulatedPcIsPlainDos) {
  // No Install here, so the machine's own interrupt handlers answer the probes.
  sim::Machine m;
  DetectMultitasker();
  EXPECT_EQ(MultitaskerKind, 0);
  EXPECT_EQ(MultitaskerName().Length(), 0);
}

}  // namespace
