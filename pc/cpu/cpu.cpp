#include "pc/cpu/cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cpu/memory.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

bool (*InterruptRequested)() = nullptr;
int (*AcknowledgeInterrupt)() = nullptr;
bool InterruptLine = true;
unsigned PumpInterval = DefaultPumpInterval;
CpuState Cpu;

namespace {
// Handlers live in a segment of their own, 16 bytes apart.
constexpr uint16_t HandlerSeg = 0xF800;

constexpr size_t MaxHandlers = 0x10000 / 16;
// Zero-initialised before any static constructor registers a handler.
InterruptHandler HandlerTable[MaxHandlers];
size_t HandlerCount;

const AtLoad reset(PhaseMachine, [] {
  Cpu = {};
  InterruptRequested = nullptr;
  InterruptLine = true;
  AcknowledgeInterrupt = nullptr;
  PumpInterval = DefaultPumpInterval;
});

// The handler behind the vector delivered last, kept: a device interrupts through the same
// vector byte after byte. A far address once found names the same handler for good (handlers
// are only ever added).
FarPtr LastVector;
InterruptHandler LastHandler;
InterruptHandler HandlerOf(FarPtr p) {
  if (p == LastVector && LastHandler) return LastHandler;
  LastHandler = HandlerAt(p);
  LastVector = p;
  return LastHandler;
}

// The controllers' acknowledgement answers whether anything is requested (-1: nothing), so the
// request is not asked for apart from it. Inline in the safe point's work, which takes nearly
// every interrupt (a UART's at every byte sent).
[[gnu::always_inline]] inline void Deliver() {
  while (Cpu.IF && InterruptLine && AcknowledgeInterrupt) {
    int vector = AcknowledgeInterrupt();
    if (vector < 0) break;
    Registers r;
    Cpu.IF = false;
    ++Cpu.HandlerDepth;
    if (InterruptHandler h = HandlerOf(GetIntVec(uint8_t(vector)))) h(r);
    --Cpu.HandlerDepth;
    Cpu.IF = true;  // IRET restores the flags pushed when the interrupt came
  }
}
}  // namespace

FarPtr RegisterHandler(InterruptHandler h) {
  for (size_t i = 0; i < HandlerCount; ++i)
    if (HandlerTable[i] == h) return MakeFar(HandlerSeg, uint16_t(i * 16));
  if (HandlerCount == MaxHandlers) {
    std::fprintf(stderr, "pc: no room for another interrupt handler\n");
    std::abort();
  }
  HandlerTable[HandlerCount] = h;
  return MakeFar(HandlerSeg, uint16_t(HandlerCount++ * 16));
}

InterruptHandler HandlerAt(FarPtr p) {
  if (FarSeg(p) != HandlerSeg || FarOfs(p) % 16 != 0) return nullptr;
  size_t i = FarOfs(p) / 16;
  return i < HandlerCount ? HandlerTable[i] : nullptr;
}

// The vector table (0000:0000-03FF) holds no tick counter: read straight from memory.
FarPtr GetIntVec(uint8_t n) {
  FarPtr p;
  std::memcpy(&p, &Memory[n * 4], 4);
  return p;
}
void SetIntVec(uint8_t n, FarPtr p) {
  PokeW(0, uint16_t(n * 4), FarOfs(p));
  PokeW(0, uint16_t(n * 4 + 2), FarSeg(p));
}
void SetIntVec(uint8_t n, InterruptHandler h) { SetIntVec(n, RegisterHandler(h)); }

void Intr(uint8_t n, Registers& r) {
  if (InterruptHandler h = HandlerAt(GetIntVec(n))) h(r);
}

// Called by SafePoint only, outside handlers.
void SafePointWork() {
  Deliver();
  // The host exchanges bytes with the outside world now and then, not on every access.
  if (++Cpu.SafePoints >= PumpInterval && CurrentHost) {
    Cpu.SafePoints = 0;
    CurrentHost->Pump();
    Deliver();
  }
}

void IdleWork() {
  Cpu.Polls = 0;
  if (CurrentHost) {
    CurrentHost->Idle();
    Cpu.Due = Cpu.DueTick = NoDeadline;  // the checks after the wait say afresh what is due
    Deliver();
  }
}

int64_t IdleDeadline(int64_t now) {
  int64_t due = std::min(Cpu.Due, TickTime(Cpu.DueTick));
  return due != NoDeadline ? due : NextTickTime(now);
}

}  // namespace pc
