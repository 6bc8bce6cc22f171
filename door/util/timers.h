// Tick timers: countdowns on the BIOS tick counter (ticks since midnight, about 18.2 a
// second, back to 0 at midnight). A timer is started with a duration and then polled.
#pragma once
#include <algorithm>
#include <cstdint>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"

namespace door {

struct TickTimer {
  int32_t Start = 0;  // the tick count when the timer was started
  int32_t End = 0;    // Start plus the duration in ticks; not wrapped at a day
};

constexpr int32_t TicksPerDay = 1573040;

// Where the timers read the tick counter (a far pointer; the utilities' start-up points it
// at the BIOS counter, 0040:006C).
extern pc::FarPtr TickSource;

void StartTimerTicks(TickTimer& timer, int32_t ticks);
void StartTimer(TickTimer& timer, int32_t seconds);
bool TimerExpired(const TickTimer& timer);
// One reading of the tick counter (a safe point, and a poll for idle detection), and the
// expiry test on a reading already taken, for timers tested at the same moment. The output
// makes both for every character it writes: they are inline.
inline int32_t TickCount() {
  return static_cast<int32_t>(pc::PeekL(pc::FarSeg(TickSource), pc::FarOfs(TickSource)));
}
// The test with no wake-up asked for its end (see pc::DueAt): for a timer whose end shows
// nothing and changes nothing, so that it may be seen at the next wake-up.
inline bool TimerExpiredQuietlyAt(const TickTimer& timer, int32_t now) {
  if (now > timer.End) return true;
  // Past midnight since the start: the counter began again from 0.
  return now < timer.Start && static_cast<int32_t>(static_cast<uint32_t>(now) + TicksPerDay) > timer.End;
}
// A timer that has not run out tells the machine when it will (see pc::DueAt): a wait that
// tests it sleeps no longer than that. Past midnight since the start, the end is counted from
// the midnight before this reading.
inline bool TimerExpiredAt(const TickTimer& timer, int32_t now) {
  if (TimerExpiredQuietlyAt(timer, now)) return true;
  pc::DueAtTick(int64_t(timer.End) + 1 - (now < timer.Start ? TicksPerDay : 0));
  return false;
}
// For a timer not run out at `now`: the first tick of the day after it at which its test or the
// deadline it tells may change (its end, or its start where the count is still short of it,
// the deadline being counted from the midnight before until then). Above the day's last tick
// when neither comes today.
inline int64_t TimerNextChange(const TickTimer& timer, int32_t now) {
  if (now < timer.Start) return std::min<int64_t>(int64_t(timer.End) - TicksPerDay + 1, timer.Start);
  return int64_t(timer.End) + 1;
}
int32_t TimerTicksLeft(const TickTimer& timer);
int32_t TimerSecondsLeft(const TickTimer& timer);

// 32-bit signed conversions (the multiplication keeps the low 32 bits).
int32_t SecondsToTicks(int32_t seconds);
int32_t TicksToSeconds(int32_t ticks);

}  // namespace door
