#include "pc/memory.h"

#include <climits>
#include <cstring>

#include "pc/cpu.h"
#include "pc/host.h"
#include "pc/load.h"

namespace pc {

uint8_t Memory[MemorySize];

namespace {
// The host's clock and the counter computed from it at the last reading.
struct TickReading {
  int64_t Micros = INT64_MIN;
  const Host* From = nullptr;
  uint32_t Ticks = 0;
};
TickReading LastReading;

const AtLoad reset(PhaseMachine, [] {
  LastReading = {};
  std::memset(Memory, 0, sizeof Memory);
  Memory[0xFFFFE] = 0xFC;  // model byte: an AT
});

constexpr uint32_t TickLinear = 0x400 + BdaTickCounter;

bool TouchesTicks(uint32_t a, int size) { return a < TickLinear + 4 && a + size > TickLinear; }
}  // namespace

void UpdateTickCounter() {
  if (!CurrentHost) return;
  int64_t us = CurrentHost->LocalMicros();
  // The same moment as the last reading (the host's clock moves on between pumps) and the
  // counter untouched since: it already holds that moment.
  if (us == LastReading.Micros && CurrentHost == LastReading.From &&
      std::memcmp(&Memory[TickLinear], &LastReading.Ticks, 4) == 0)
    return;
  constexpr int64_t day = 86400LL * 1000000;
  int64_t ofDay = ((us % day) + day) % day;
  uint32_t ticks = static_cast<uint32_t>(ofDay * TicksPerDay / day);
  std::memcpy(&Memory[TickLinear], &ticks, 4);
  LastReading = {us, CurrentHost, ticks};
}

uint8_t PeekB(uint16_t seg, uint16_t ofs) {
  uint32_t a = Linear(seg, ofs);
  if (TouchesTicks(a, 1)) { UpdateTickCounter(); NotePoll(); }
  return Memory[a];
}
uint16_t PeekW(uint16_t seg, uint16_t ofs) {
  uint32_t a = Linear(seg, ofs);
  if (TouchesTicks(a, 2)) { UpdateTickCounter(); NotePoll(); }
  return uint16_t(Memory[a] | Memory[(a + 1) & 0xFFFFF] << 8);
}
uint32_t PeekL(uint16_t seg, uint16_t ofs) {
  uint32_t a = Linear(seg, ofs);
  if (TouchesTicks(a, 4)) {
    // A safe point first: the timer interrupt may come, then one consistent reading.
    SafePoint();
    UpdateTickCounter();
    NotePoll();
  }
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | Memory[(a + i) & 0xFFFFF];
  return v;
}
void PokeB(uint16_t seg, uint16_t ofs, uint8_t v) { Memory[Linear(seg, ofs)] = v; }
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v) {
  uint32_t a = Linear(seg, ofs);
  Memory[a] = uint8_t(v);
  Memory[(a + 1) & 0xFFFFF] = uint8_t(v >> 8);
}
void PokeL(uint16_t seg, uint16_t ofs, uint32_t v) {
  uint32_t a = Linear(seg, ofs);
  for (int i = 0; i < 4; ++i) Memory[(a + i) & 0xFFFFF] = uint8_t(v >> (8 * i));
}

}  // namespace pc
