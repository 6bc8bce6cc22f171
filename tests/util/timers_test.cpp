#include <gtest/gtest.h>

#include "door/util/timers.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "sim/machine.h"

using door::SecondsToTicks;
using door::TickTimer;
using door::TicksPerDay;
using door::TicksToSeconds;

namespace {

struct Conversion {
  int32_t Seconds;
  int32_t Ticks;
};

// The fraction is cut toward zero: 60 s is 100500 / 92 = 1092.39, so 1092, and -60 s gives -1092
// rather than -1093.
TEST(Timers, SecondsBecomeTicksByTheFraction1675Over92) {
  for (Conversion c : {Conversion{0, 0}, {1, 18}, {2, 36}, {10, 182}, {60, 1092}, {86400, 1573043}, {-60, -1092}})
    EXPECT_EQ(SecondsToTicks(c.Seconds), c.Ticks) << c.Seconds << " s";
}

// Half a second is the limit: 9 ticks are 9 * 92 / 1675 = 0.49 s and give 0, while 10 are 0.55 s
// and give 1.
TEST(Timers, TicksBecomeTheNearestWholeSecond) {
  for (Conversion c : {Conversion{0, 0}, {0, 9}, {1, 10}, {1, 27}, {2, 28}, {60, 1092}})
    EXPECT_EQ(TicksToSeconds(c.Ticks), c.Seconds) << c.Ticks << " ticks";
}

TEST(Timers, ZeroDurationExpiresFromTheNextTick) {
  sim::Machine m;
  m.SetTickCount(5000);
  TickTimer t;
  StartTimer(t, 0);
  EXPECT_FALSE(TimerExpired(t));
  EXPECT_EQ(TimerTicksLeft(t), 0);
  m.SetTickCount(5001);
  EXPECT_TRUE(TimerExpired(t));
}

TEST(Timers, CountsDownOnTheTickCounter) {
  sim::Machine m;
  m.SetTickCount(1000);
  TickTimer t;
  StartTimer(t, 10);  // 182 ticks
  EXPECT_EQ(t.Start, 1000);
  EXPECT_EQ(t.End, 1182);
  EXPECT_EQ(TimerSecondsLeft(t), 10);
  m.SetTickCount(1172);
  EXPECT_EQ(TimerTicksLeft(t), 10);
  EXPECT_EQ(TimerSecondsLeft(t), 1);
  m.SetTickCount(1173);
  EXPECT_EQ(TimerTicksLeft(t), 9);
  EXPECT_EQ(TimerSecondsLeft(t), 0);
  m.SetTickCount(1182);
  EXPECT_FALSE(TimerExpired(t));
  m.SetTickCount(1183);
  EXPECT_TRUE(TimerExpired(t));
  EXPECT_EQ(TimerTicksLeft(t), 0);
}

TEST(Timers, NegativeDurationIsExpiredAtOnce) {
  sim::Machine m;
  m.SetTickCount(3000);
  TickTimer t;
  StartTimer(t, -60);
  EXPECT_TRUE(TimerExpired(t));
  EXPECT_EQ(TimerTicksLeft(t), 0);
  EXPECT_EQ(TimerSecondsLeft(t), 0);
}

TEST(Timers, MidnightRule) {
  sim::Machine m;
  m.SetClock(2026, 5, 1, 0, 0, 0);
  m.SetTickCount(TicksPerDay - 100);
  TickTimer t;
  // Midnight is 100 ticks away, so the end lies 100 ticks into the next day; at count 10 there,
  // 110 have passed and 90 are left.
  StartTimerTicks(t, 200);
  m.SetClock(2026, 5, 2, 0, 0, 0);
  m.SetTickCount(10);
  EXPECT_EQ(TimerTicksLeft(t), 90);
  EXPECT_FALSE(TimerExpired(t));
  m.SetTickCount(100);
  EXPECT_FALSE(TimerExpired(t));
  m.SetTickCount(101);
  EXPECT_TRUE(TimerExpired(t));
  EXPECT_EQ(TimerTicksLeft(t), 0);
}

// 120000 s exceeds the 86400 of a day. With the end a full day after the start, count 999 of the
// next day leaves 1 tick; at 1000 the counter equals the start again, and the whole day is left
// once more.
TEST(Timers, MoreThanADayIsCutToADayAndNeverExpires) {
  sim::Machine m;
  m.SetClock(2026, 5, 1, 0, 0, 0);
  m.SetTickCount(1000);
  TickTimer t;
  StartTimer(t, 2000 * 60);
  EXPECT_EQ(t.End - t.Start, TicksPerDay);
  m.SetTickCount(1001);
  EXPECT_EQ(TimerTicksLeft(t), TicksPerDay - 1);
  m.SetClock(2026, 5, 2, 0, 0, 0);
  m.SetTickCount(999);
  EXPECT_FALSE(TimerExpired(t));
  EXPECT_EQ(TimerTicksLeft(t), 1);
  m.SetTickCount(1000);
  EXPECT_FALSE(TimerExpired(t));
  EXPECT_EQ(TimerTicksLeft(t), TicksPerDay);
}

TEST(Timers, ATimerNeverStartedIsExpiredOnceTheCounterIsAboveZero) {
  sim::Machine m;
  TickTimer t;
  m.SetClock(2026, 5, 1, 0, 0, 0);
  EXPECT_FALSE(TimerExpired(t));
  m.SetTickCount(1);
  EXPECT_TRUE(TimerExpired(t));
}

// A timer tested at a tick tells the machine the first tick at which its answer changes, so that
// a wait sleeps to it: the answers at the ticks before it are the same, the one at it is not.
// Each case from its start, some ticks on, days counted from 2026-05-01 (day 0).
struct DeadlineCase {
  const char* What;
  int64_t Start;  // ticks from day 0's midnight
  int32_t Ticks;
  int32_t After;  // ticks from the start to the test
  bool Seconds;   // the seconds left (else whether it has expired)
};

void MoveTo(sim::Machine& m, int64_t tick) {
  m.SetClock(2026, 5, 1 + int(tick / TicksPerDay), 0, 0, 0);
  m.SetTickCount(uint32_t(tick % TicksPerDay));
}

// The answer now, and the deadline told for it as ticks from day 0's midnight (-1: none).
std::pair<int32_t, int64_t> Answer(const TickTimer& t, bool seconds) {
  pc::NoteActivity();  // nothing noted before this test
  int32_t answer = seconds ? TimerSecondsLeft(t) : TimerExpired(t);
  if (pc::Cpu.DueTick == pc::NoDeadline) return {answer, -1};
  const int64_t day0 = sim::LocalTime(2026, 5, 1, 0, 0, 0) / (86400LL * 1000000) * TicksPerDay;
  return {answer, pc::Cpu.DueTick - day0};
}

TEST(Timers, ATimerTellsTheTickAtWhichItsAnswerChanges) {
  const DeadlineCase cases[] = {
      {"expiry, just started", 1000, 182, 0, false},
      {"expiry, its last tick", 1000, 182, 182, false},
      {"seconds, just started", 1000, 182, 0, true},
      {"seconds, mid-second", 1000, 182, 7, true},
      {"seconds, the last tick of a second", 1000, 182, 8, true},
      {"seconds, the last second", 1000, 182, 172, true},
      {"expiry across midnight, before it", TicksPerDay - 50, 182, 10, false},
      {"expiry across midnight, after it", TicksPerDay - 50, 182, 60, false},
      {"seconds across midnight, before it", TicksPerDay - 50, 182, 40, true},
      {"seconds across midnight, after it", TicksPerDay - 50, 182, 70, true},
      {"a minute of seconds", 5000, 1092, 500, true},
  };
  for (const DeadlineCase& c : cases) {
    SCOPED_TRACE(c.What);
    sim::Machine m;
    MoveTo(m, c.Start);
    TickTimer t;
    StartTimerTicks(t, c.Ticks);
    int64_t now = c.Start + c.After;
    MoveTo(m, now);
    auto [answer, due] = Answer(t, c.Seconds);
    ASSERT_GT(due, now);
    for (int64_t tick = now + 1; tick < due; ++tick) {
      MoveTo(m, tick);
      ASSERT_EQ(Answer(t, c.Seconds).first, answer) << "at tick " << tick << ", before the deadline " << due;
    }
    MoveTo(m, due);
    EXPECT_NE(Answer(t, c.Seconds).first, answer) << "at the deadline " << due;
  }
}

// What will not change asks for no wake-up: an expired timer, no seconds left, a quiet test.
TEST(Timers, AnAnswerThatStaysTellsNoDeadline) {
  sim::Machine m;
  m.SetTickCount(2000);
  TickTimer t;
  StartTimerTicks(t, 5);
  EXPECT_EQ(Answer(t, true), (std::pair<int32_t, int64_t>{0, -1}));  // under half a second: 0 s, and stays so
  pc::NoteActivity();
  EXPECT_FALSE(door::TimerExpiredQuietlyAt(t, door::TickCount()));
  EXPECT_EQ(pc::Cpu.DueTick, pc::NoDeadline);
  m.SetTickCount(2006);
  EXPECT_EQ(Answer(t, false), (std::pair<int32_t, int64_t>{1, -1}));
}

}  // namespace
