// Tick timers: countdowns on the BIOS tick counter (ticks since midnight, about 18.2 a
// second, back to 0 at midnight). A timer is started with a duration and then polled.
#pragma once
#include <cstdint>

#include "pc/cpu/cpu.h"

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
// expiry test on a reading already taken, for timers tested at the same moment.
int32_t TickCount();
bool TimerExpiredAt(const TickTimer& timer, int32_t now);
// The same test, with no wake-up asked for its end (see pc::DueAt): for a timer whose end shows
// nothing and changes nothing, so that it may be seen at the next wake-up.
bool TimerExpiredQuietlyAt(const TickTimer& timer, int32_t now);
int32_t TimerTicksLeft(const TickTimer& timer);
int32_t TimerSecondsLeft(const TickTimer& timer);

// 32-bit signed conversions (the multiplication keeps the low 32 bits).
int32_t SecondsToTicks(int32_t seconds);
int32_t TicksToSeconds(int32_t ticks);

}  // namespace door
