#include "door/util/timers.h"

#include "pc/cpu/memory.h"
#include "pc/machine/load.h"

namespace door {

pc::FarPtr TickSource = pc::MakeFar(pc::BiosDataSeg, pc::BdaTickCounter);

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { TickSource = pc::MakeFar(pc::BiosDataSeg, pc::BdaTickCounter); });

// One 32-bit reading of the counter; the memory layer makes it consistent.
int32_t Now() { return TickCount(); }

// Products wrap in 32 bits as the original arithmetic did.
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
}  // namespace

int32_t SecondsToTicks(int32_t seconds) { return Mul32(seconds, 1675) / 92; }
// Adding 9 ticks, about half a second, rounds to the nearest second: 60 s become 1092 ticks, which
// would otherwise come back as 59.
int32_t TicksToSeconds(int32_t ticks) { return Mul32(Add32(ticks, 9), 92) / 1675; }

void StartTimerTicks(TickTimer& timer, int32_t ticks) {
  if (ticks > TicksPerDay) ticks = TicksPerDay;
  timer.Start = Now();
  timer.End = Add32(timer.Start, ticks);
}

void StartTimer(TickTimer& timer, int32_t seconds) { StartTimerTicks(timer, SecondsToTicks(seconds)); }

bool TimerExpired(const TickTimer& timer) { return TimerExpiredAt(timer, Now()); }

namespace {
int32_t TicksLeftAt(const TickTimer& timer, int32_t now) {
  int32_t left = now >= timer.Start ? Sub32(timer.End, now) : Sub32(Sub32(timer.End, TicksPerDay), now);
  return left < 0 ? 0 : left;
}
}  // namespace

int32_t TimerTicksLeft(const TickTimer& timer) {
  int32_t now = Now();
  int32_t left = TicksLeftAt(timer, now);
  if (left > 0) pc::DueAtTick(int64_t(now) + 1);  // the count changes at every tick
  return left;
}

int32_t TimerSecondsLeft(const TickTimer& timer) {
  int32_t now = Now();
  int32_t left = TicksLeftAt(timer, now);
  int32_t seconds = TicksToSeconds(left);
  // The seconds shown change once fewer ticks are left than the fewest that still show them:
  // the machine is told when (0 seconds stay 0).
  if (seconds > 0 && seconds < TicksPerDay) {
    int32_t fewest = (seconds * 1675 + 91) / 92 - 9;
    pc::DueAtTick(int64_t(now) + left - fewest + 1);
  }
  return seconds;
}

}  // namespace door
