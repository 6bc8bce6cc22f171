/*
 * Holds the machine's memory and converts between the host's local microseconds and BIOS ticks.
 * Ticks are derived from the time since midnight, rounded down, so the conversions back round up
 * to the first microsecond of a tick.
 */
#include "pc/cpu/memory.h"

#include <climits>
#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

uint8_t Memory[MemorySize];

TickReading LastTickReading;

namespace {
const AtLoad reset(PhaseMachine, [] {
  LastTickReading = {};
  if (!FirstLoad()) std::memset(Memory, 0, sizeof Memory);
  Memory[0xFFFFE] = 0xFC;  // model byte: an AT
});

}  // namespace

namespace {
constexpr int64_t Day = 86400LL * 1000000;

// The double modulo rounds down for times before 1970 too: -1 gives -Day, not 0.
int64_t DayStart(int64_t us) { return us - ((us % Day) + Day) % Day; }
// The first microsecond of a day at which the counter reads `tick`.
int64_t TickStart(int64_t tick) { return (tick * Day + TicksPerDay - 1) / TicksPerDay; }
}  // namespace

void UpdateTickCounter() {
  if (!CurrentHost) return;
  int64_t us = CurrentHost->LocalMicros();
  int64_t midnight = DayStart(us);
  uint32_t ticks = static_cast<uint32_t>((us - midnight) * TicksPerDay / Day);
  std::memcpy(&Memory[TickLinear], &ticks, 4);
  LastTickReading = {us, CurrentHost, ticks, midnight / Day * TicksPerDay};
}

int64_t TickTime(int64_t tick) {
  if (tick == NoDeadline) return NoDeadline;
  // Rounds days down for negative ticks: -1 becomes day -1, tick 1573039.
  int64_t days = tick >= 0 ? tick / TicksPerDay : -((-tick + TicksPerDay - 1) / TicksPerDay);
  return days * Day + TickStart(tick - days * TicksPerDay);
}

int64_t NextTickTime(int64_t now) {
  int64_t dayStart = DayStart(now);
  return dayStart + TickStart((now - dayStart) * TicksPerDay / Day + 1);
}

void PokeB(uint16_t seg, uint16_t ofs, uint8_t v) { Memory[Linear(seg, ofs)] = v; }
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v) {
  uint32_t a = Linear(seg, ofs);
  Memory[a] = uint8_t(v);
  // The high byte of a word at FFFFF wraps to address 0.
  Memory[(a + 1) & 0xFFFFF] = uint8_t(v >> 8);
}

}  // namespace pc
