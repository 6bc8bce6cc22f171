// The 1 MiB real-mode address space: video memory, the BIOS data area, the interrupt vector
// table and the BIOS model byte live here with their PC addresses.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/machine/host.h"

namespace pc {

constexpr uint32_t MemorySize = 0x100000;
// Words in memory are read and written as the PC's, in host loads and stores where they fit.
static_assert(std::endian::native == std::endian::little);
extern uint8_t Memory[MemorySize];

constexpr uint32_t Linear(uint16_t seg, uint16_t ofs) { return ((uint32_t(seg) << 4) + ofs) & 0xFFFFF; }

// BIOS data area fields used across the machine.
constexpr uint16_t BiosDataSeg = 0x0040;
constexpr uint16_t BdaEquipment = 0x0010;   // equipment word
constexpr uint16_t BdaTickCounter = 0x006C; // ticks since midnight
constexpr uint16_t BdaMidnight = 0x0070;    // day-rollover flag

constexpr uint32_t TickLinear = Linear(BiosDataSeg, BdaTickCounter);
constexpr bool TouchesTicks(uint32_t a, int size) { return a < TickLinear + 4 && a + size > TickLinear; }
// Brings the tick counter up to date before a read of size bytes touches it.
inline void BeforeTickRead(int size);

// Reads and writes of bytes, words and doublewords (little-endian). Reading the BIOS tick
// counter (0040:006C) brings it up to date with the clock first and is a safe point.
inline uint8_t PeekB(uint16_t seg, uint16_t ofs) {
  uint32_t a = Linear(seg, ofs);
  if (TouchesTicks(a, 1)) BeforeTickRead(1);
  return Memory[a];
}
inline uint16_t PeekW(uint16_t seg, uint16_t ofs) {
  uint32_t a = Linear(seg, ofs);
  if (TouchesTicks(a, 2)) BeforeTickRead(2);
  return uint16_t(Memory[a] | Memory[(a + 1) & 0xFFFFF] << 8);
}
inline uint32_t PeekL(uint16_t seg, uint16_t ofs) {
  uint32_t a = Linear(seg, ofs);
  if (TouchesTicks(a, 4)) BeforeTickRead(4);
  if (a <= MemorySize - 4) {
    uint32_t v;
    std::memcpy(&v, &Memory[a], 4);
    return v;
  }
  return uint32_t(Memory[a] | Memory[(a + 1) & 0xFFFFF] << 8 | Memory[(a + 2) & 0xFFFFF] << 16 |
                  uint32_t(Memory[(a + 3) & 0xFFFFF]) << 24);
}
void PokeB(uint16_t seg, uint16_t ofs, uint8_t v);
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v);

constexpr uint32_t TicksPerDay = 1573040;

// Sets the tick counter from the host's local time of day.
void UpdateTickCounter();

// The first microsecond of local time after `now` at which the tick counter moves on.
int64_t NextTickTime(int64_t now);
// The first microsecond of local time of a tick counted from 1970-01-01 00:00 local time
// (NoDeadline stays so).
int64_t TickTime(int64_t tick);

// The host's clock and the counter computed from it at the last reading. The program reads the
// counter for nearly every byte it writes, mostly at the same moment of the host's clock: then
// the counter already holds it, unless the program has written it meanwhile.
struct TickReading {
  int64_t Micros = INT64_MIN;
  const Host* From = nullptr;
  uint32_t Ticks = 0;
  int64_t Midnight = 0;  // the ticks from 1970-01-01 00:00 local time to that day's midnight
};
extern TickReading LastTickReading;

// A deadline of the program (see DueAt) at the moment the counter first reads `tick`, counted
// from the midnight before its last reading: a tick past the day's last is on the next day.
// Timers test against it for nearly every byte written: kept as a tick, turned into local time
// only when the host waits.
// DueAtLocalTick takes the tick counted from 1970-01-01 00:00 local time (as TickTime does).
inline void DueAtLocalTick(int64_t tick) {
  if (tick < Cpu.DueTick) Cpu.DueTick = tick;
}
inline void DueAtTick(int64_t tick) { DueAtLocalTick(LastTickReading.Midnight + tick); }

inline bool TickCounterCurrent() {
  if (!CurrentHost) return true;
  uint32_t held;
  std::memcpy(&held, &Memory[TickLinear], 4);
  return CurrentHost == LastTickReading.From && held == LastTickReading.Ticks &&
         CurrentHost->LocalMicros() == LastTickReading.Micros;
}

inline void BeforeTickRead(int size) {
  // A doubleword read is the program's tick reading: a safe point first (the timer interrupt
  // may come), then one consistent value.
  if (size == 4) SafePoint();
  if (!TickCounterCurrent()) UpdateTickCounter();
  NotePoll();
}

// The program's reading of the counter at 0040:006C (PeekL) in its two halves, for a reader
// that may need no more than the clock: SafePoint(), then this, the count brought up to date
// and a poll, with the reading it was made on (LastTickReading as it then stood). Between the
// two the host's clock (LocalMicros) is what the count is made from.
inline uint32_t TicksAfterSafePoint(TickReading& reading) {
  if (!TickCounterCurrent()) UpdateTickCounter();
  uint32_t v;
  std::memcpy(&v, &Memory[TickLinear], 4);
  reading = LastTickReading;
  NotePoll();
  return v;
}

}  // namespace pc
