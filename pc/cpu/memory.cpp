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
  std::memset(Memory, 0, sizeof Memory);
  Memory[0xFFFFE] = 0xFC;  // model byte: an AT
});

}  // namespace

void UpdateTickCounter() {
  if (!CurrentHost) return;
  int64_t us = CurrentHost->LocalMicros();
  constexpr int64_t day = 86400LL * 1000000;
  int64_t ofDay = ((us % day) + day) % day;
  uint32_t ticks = static_cast<uint32_t>(ofDay * TicksPerDay / day);
  std::memcpy(&Memory[TickLinear], &ticks, 4);
  LastTickReading = {us, CurrentHost, ticks};
}

void PokeB(uint16_t seg, uint16_t ofs, uint8_t v) { Memory[Linear(seg, ofs)] = v; }
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v) {
  uint32_t a = Linear(seg, ofs);
  Memory[a] = uint8_t(v);
  Memory[(a + 1) & 0xFFFFF] = uint8_t(v >> 8);
}

}  // namespace pc
