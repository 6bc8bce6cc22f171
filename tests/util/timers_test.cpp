#include <gtest/gtest.h>

#include "door/util/timers.h"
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

TEST(Timers, SecondsBecomeTicksByTheFraction1675Over92) {
  for (Conversion c : {Conversion{0, 0}, {1, 18}, {2, 36}, {10, 182}, {60, 1092}, {86400, 1573043}, {-60, -1092}})
    EXPECT_EQ(SecondsToTicks(c.Seconds), c.Ticks) << c.Seconds << " s";
}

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

}  // namespace
