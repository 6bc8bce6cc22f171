/*
 * Runs host functions as interrupt handlers, found through the vector table in memory. SafePoint
 * delivers pending hardware interrupts and now and then pumps the host; NotePoll lets the host
 * idle after enough empty polls. Delivery follows either host call, since it may have raised
 * requests. Intr calls its handler directly, leaving the interrupt flag and handler depth alone.
 */
#include "pc/cpu.h"

#include <vector>

#include "pc/host.h"
#include "pc/load.h"
#include "pc/memory.h"

namespace pc {

bool (*InterruptRequested)() = nullptr;
int (*AcknowledgeInterrupt)() = nullptr;
unsigned PumpInterval = DefaultPumpInterval;

namespace {
// Handlers live in a segment of their own, 16 bytes apart.
constexpr uint16_t HandlerSeg = 0xF800;

// A local static is built on first use, so static constructors elsewhere can register handlers in
// any order.
std::vector<InterruptHandler>& Handlers() {
  static std::vector<InterruptHandler> handlers;
  return handlers;
}

struct CpuState {
  bool IF = true;
  int HandlerDepth = 0;
  int Polls = 0;
  unsigned SafePoints = 0;
};
CpuState Cpu;

// The handler list is kept, so far addresses already given out still resolve.
const AtLoad reset(PhaseMachine, [] {
  Cpu = {};
  InterruptRequested = nullptr;
  AcknowledgeInterrupt = nullptr;
  PumpInterval = DefaultPumpInterval;
});

// Takes requests one after another until none is left. An acknowledged vector without a handler
// here is simply dropped.
void Deliver() {
  while (Cpu.IF && InterruptRequested && AcknowledgeInterrupt && InterruptRequested()) {
    int vector = AcknowledgeInterrupt();
    if (vector < 0) break;
    Registers r;
    Cpu.IF = false;
    ++Cpu.HandlerDepth;
    if (InterruptHandler h = HandlerAt(GetIntVec(uint8_t(vector)))) h(r);
    --Cpu.HandlerDepth;
    Cpu.IF = true;  // IRET restores the flags pushed when the interrupt came
  }
}
}  // namespace

// The address encodes the list index: the third handler gets F800:0020, which HandlerAt divides
// back to 2.
FarPtr RegisterHandler(InterruptHandler h) {
  auto& hs = Handlers();
  for (size_t i = 0; i < hs.size(); ++i)
    if (hs[i] == h) return MakeFar(HandlerSeg, uint16_t(i * 16));
  hs.push_back(h);
  return MakeFar(HandlerSeg, uint16_t((hs.size() - 1) * 16));
}

InterruptHandler HandlerAt(FarPtr p) {
  if (FarSeg(p) != HandlerSeg || FarOfs(p) % 16 != 0) return nullptr;
  size_t i = FarOfs(p) / 16;
  auto& hs = Handlers();
  return i < hs.size() ? hs[i] : nullptr;
}

FarPtr GetIntVec(uint8_t n) { return uint32_t(PeekW(0, n * 4 + 2)) << 16 | PeekW(0, n * 4); }
void SetIntVec(uint8_t n, FarPtr p) {
  PokeW(0, uint16_t(n * 4), FarOfs(p));
  PokeW(0, uint16_t(n * 4 + 2), FarSeg(p));
}
void SetIntVec(uint8_t n, InterruptHandler h) { SetIntVec(n, RegisterHandler(h)); }

void Intr(uint8_t n, Registers& r) {
  if (InterruptHandler h = HandlerAt(GetIntVec(n))) h(r);
}

void Cli() { Cpu.IF = false; }
void Sti() {
  Cpu.IF = true;
  SafePoint();
}
bool InterruptsEnabled() { return Cpu.IF; }
uint16_t SaveFlags() { return Cpu.IF ? InterruptFlag : 0; }
void RestoreFlags(uint16_t f) {
  Cpu.IF = (f & InterruptFlag) != 0;
  SafePoint();
}
bool InInterruptHandler() { return Cpu.HandlerDepth > 0; }

void SafePoint() {
  // Handlers do not nest: Sti inside one sets the flag, but delivery waits until it returns.
  if (Cpu.HandlerDepth > 0) return;
  Deliver();
  // The host exchanges bytes with the outside world now and then, not on every access.
  if (++Cpu.SafePoints >= PumpInterval && CurrentHost) {
    Cpu.SafePoints = 0;
    CurrentHost->Pump();
    Deliver();
  }
}

void NotePoll() {
  if (Cpu.HandlerDepth > 0) return;
  if (++Cpu.Polls >= IdlePollThreshold) {
    Cpu.Polls = 0;
    if (CurrentHost) {
      CurrentHost->Idle();
      Deliver();
    }
  }
}

void NoteActivity() { Cpu.Polls = 0; }

}  // namespace pc
