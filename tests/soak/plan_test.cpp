// The soak's callers: a call's plan follows from the seed, its node and its number alone (so a
// failure can be run again), and every plan fits the line it goes over.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bench/soak/plan.h"

namespace {

using soak::Kind;
using soak::Line;
using soak::Op;
using soak::Plan;

// The same twelve grids and two players on each call, so plans made from them can differ only
// through seed, node and call number. The first number of a grid is 1 + n % 4: 2, 3, 4, 1 and
// round again.
soak::DoorFacts Facts() {
  soak::DoorFacts d;
  for (int n = 1; n <= 12; ++n) d.Grids.push_back({1 + n % 4, {{'A', 1, true}, {'C', -2, false}, {'L', 6, false}}});
  d.Players = {{"Demo Caller", 1, 0}, {"Amber Vale", 4, 1}};
  return d;
}

// Puts a plan into one string, its steps included, so that two plans can be compared with == and a
// failed check shows the whole plan. A field left out here could differ without the seed test
// seeing it.
std::string Dump(const Plan& p) {
  std::string s = soak::Describe(p) + " " + std::to_string(p.Player) + " " + std::to_string(p.Graphics) + " " +
                  std::to_string(int(p.Reply)) + " " + std::to_string(int(p.Then)) + " " + std::to_string(p.IdleSeconds) +
                  " " + std::to_string(p.GapMs) + ":";
  for (const soak::Step& st : p.Steps)
    s += " " + std::to_string(int(st.What)) + "/" + st.Text + "/" + std::to_string(st.Ms) + "/" +
         std::to_string(st.Size) + "/" + std::to_string(st.Seed) + "/" + std::to_string(st.Must);
  return s;
}

TEST(SoakPlans, ACallsPlanFollowsFromTheSeedAlone) {
  const soak::DoorFacts d = Facts();
  int differ = 0, plans = 0;
  for (int node = 1; node <= 5; ++node) {
    for (int index = 0; index < 40; ++index) {
      const std::string once = Dump(soak::MakePlan(7, node, index, d));
      // Made a second time from the same arguments: a generator that carried state over from the
      // call before would give another text here.
      EXPECT_EQ(once, Dump(soak::MakePlan(7, node, index, d))) << node << "." << index;
      // Adds 1 for a plan that differs. Of 5 * 40 = 200 plans, more than 180 must.
      differ += once != Dump(soak::MakePlan(8, node, index, d));
      ++plans;
    }
  }
  // Another seed is another run: nearly every call differs.
  EXPECT_GT(differ, plans * 9 / 10);
}

TEST(SoakPlans, EveryPlanFitsItsLine) {
  const soak::DoorFacts d = Facts();
  std::set<Kind> kinds;
  std::set<Line> lines;
  for (int index = 0; index < 3000; ++index) {
    // Nodes run from 1 to 100 and start again, while the index goes on: index 250 is on node 51.
    const Plan p = soak::MakePlan(1, 1 + index % 100, index, d);
    const std::string name = Dump(p);
    kinds.insert(p.What);
    lines.insert(p.On);
    const bool dropFile = p.On == Line::Door32 || p.On == Line::DoorSys;
    // Each rule as "if this, then that".
    EXPECT_TRUE(!(p.What == Kind::Flood || p.What == Kind::OptionLoop) || (p.Telnet && p.Tcp)) << name;
    EXPECT_TRUE(p.What != Kind::Reset || p.Tcp) << name;
    // This rule holds both ways: a stranger has no player, and a plan without a player is a
    // stranger's.
    EXPECT_EQ(p.What == Kind::Stranger, p.Player < 0) << name;
    EXPECT_TRUE(p.What != Kind::Stranger || dropFile) << name;
    EXPECT_TRUE(p.On != Line::SocketPair || !p.Tcp) << name;
    EXPECT_TRUE(p.On == Line::SocketPair || p.On == Line::DoorSys || p.On == Line::Guest || p.Tcp) << name;
    EXPECT_TRUE(p.Detect || p.Reply == soak::Answer::None) << name;
    EXPECT_TRUE(p.Then == soak::Idle::No || p.IdleSeconds >= 180) << name;
    EXPECT_FALSE(p.Steps.empty()) << name;
    for (const soak::Step& s : p.Steps) {
      EXPECT_TRUE(s.What != Op::Wait || s.Ms > 0) << name;
      // The pasted bytes are built for the first 300 plans only; for later ones the check stops at
      // the index.
      EXPECT_TRUE(s.What != Op::Paste || index >= 300 || soak::PasteBytes(s).size() == s.Size) << name;
    }
  }
  // All the kinds and lines must have turned up, or the rules above might have passed without a
  // case to test. A kind or line added to the plans changes these counts.
  EXPECT_EQ(kinds.size(), 10u);
  EXPECT_EQ(lines.size(), 7u);
}

}  // namespace
