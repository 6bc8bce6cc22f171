#include "pc/cpu/memory.h"

#include <climits>
#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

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

void BeforeTickRead(int size) {
  // A doubleword read is the program's tick reading: a safe point first (the timer interrupt
  // may come), then one consistent value.
  if (size == 4) SafePoint();
  UpdateTickCounter();
  NotePoll();
}

void PokeB(uint16_t seg, uint16_t ofs, uint8_t v) { Memory[Linear(seg, ofs)] = v; }
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v) {
  uint32_t a = Linear(seg, ofs);
  Memory[a] = uint8_t(v);
  Memory[(a + 1) & 0xFFFFF] = uint8_t(v >> 8);
}

}  // namespace pc
