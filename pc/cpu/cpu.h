// The processor as the door code sees it: the interrupt flag, software interrupts through the
// vector table, and hardware interrupts delivered at safe points.
//
// Interrupt timing: the program has one thread. A pending hardware interrupt is delivered at
// the next safe point while the interrupt flag is set: every I/O port access, every Sti or
// flag restore, every tick-counter read, every BIOS keyboard call, every host pump. Its
// handler runs with the flag clear. This honours "between any two instructions" and keeps
// every run deterministic.
#pragma once
#include <cstdint>

namespace pc {

struct Registers {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, SI = 0, DI = 0, BP = 0, DS = 0, ES = 0, Flags = 0;
  uint8_t AL() const { return uint8_t(AX); }
  uint8_t AH() const { return uint8_t(AX >> 8); }
  uint8_t BL() const { return uint8_t(BX); }
  uint8_t BH() const { return uint8_t(BX >> 8); }
  uint8_t CL() const { return uint8_t(CX); }
  uint8_t CH() const { return uint8_t(CX >> 8); }
  uint8_t DL() const { return uint8_t(DX); }
  uint8_t DH() const { return uint8_t(DX >> 8); }
  void SetAL(uint8_t v) { AX = uint16_t((AX & 0xFF00) | v); }
  void SetAH(uint8_t v) { AX = uint16_t((AX & 0x00FF) | v << 8); }
  void SetBL(uint8_t v) { BX = uint16_t((BX & 0xFF00) | v); }
  void SetBH(uint8_t v) { BX = uint16_t((BX & 0x00FF) | v << 8); }
  void SetCL(uint8_t v) { CX = uint16_t((CX & 0xFF00) | v); }
  void SetCH(uint8_t v) { CX = uint16_t((CX & 0x00FF) | v << 8); }
  void SetDL(uint8_t v) { DX = uint16_t((DX & 0xFF00) | v); }
  void SetDH(uint8_t v) { DX = uint16_t((DX & 0x00FF) | v << 8); }
};

constexpr uint16_t CarryFlag = 0x0001;
constexpr uint16_t ZeroFlag = 0x0040;
constexpr uint16_t InterruptFlag = 0x0200;

// A far pointer as segment << 16 | offset, the form the vector table holds.
using FarPtr = uint32_t;
constexpr FarPtr MakeFar(uint16_t seg, uint16_t ofs) { return FarPtr(seg) << 16 | ofs; }
constexpr uint16_t FarSeg(FarPtr p) { return uint16_t(p >> 16); }
constexpr uint16_t FarOfs(FarPtr p) { return uint16_t(p); }

// Code reached through the vector table. Hardware interrupt handlers ignore the registers.
using InterruptHandler = void (*)(Registers&);

// Gives a handler its own far address (the same address for the same handler every time).
FarPtr RegisterHandler(InterruptHandler h);
// The handler at a far address, or null when no code of ours lives there.
InterruptHandler HandlerAt(FarPtr p);

FarPtr GetIntVec(uint8_t n);
void SetIntVec(uint8_t n, FarPtr p);
void SetIntVec(uint8_t n, InterruptHandler h);

// Software interrupt: calls the handler the vector points at. A vector that points at no
// handler of ours returns with the registers unchanged (as an IRET stub would).
void Intr(uint8_t n, Registers& r);

constexpr int64_t NoDeadline = INT64_MAX;

// The processor's state, read by the inline fast paths below.
struct CpuState {
  bool IF = true;           // the interrupt flag
  int HandlerDepth = 0;     // hardware interrupt handlers running
  int Polls = 0;            // polls in a row that found nothing
  unsigned SafePoints = 0;  // safe points since the last host pump
  int64_t Due = NoDeadline; // local time of the earliest deadline noted (see DueAt)
  int64_t DueTick = NoDeadline;  // the earliest deadline noted as a tick (see DueAtTick)
};
extern CpuState Cpu;

// The interrupt flag.
inline void Cli() { Cpu.IF = false; }
inline void Sti();
inline bool InterruptsEnabled() { return Cpu.IF; }
inline uint16_t SaveFlags() { return Cpu.IF ? InterruptFlag : 0; }  // InterruptFlag as it stands
inline void RestoreFlags(uint16_t f);  // puts the interrupt flag back as saved; a safe point

// The interrupt controllers plug in here: is a hardware interrupt requested, and
// acknowledge it (returns the vector, or -1 when nothing is pending any more).
extern bool (*InterruptRequested)();
extern int (*AcknowledgeInterrupt)();
// The controllers' output to the processor (INTR): up while a request may be waiting.
// Delivery acknowledges only while it is up, so a safe point with nothing requested costs a
// few instructions. It starts up, for controllers that do not drive it.
extern bool InterruptLine;

// Delivers pending hardware interrupts while the flag is set; pumps the host every
// PumpInterval safe points (a machine setting: tests set 1 to let bytes arrive, and so
// interrupts come, at every safe point).
constexpr unsigned DefaultPumpInterval = 1024;
extern unsigned PumpInterval;
void SafePointWork();  // the delivery and the pump, when one is due (SafePoint's, outside handlers)
inline void SafePoint() {
  if (Cpu.HandlerDepth > 0) return;
  if ((InterruptLine && Cpu.IF) || Cpu.SafePoints + 1 >= PumpInterval) {
    SafePointWork();
    return;
  }
  ++Cpu.SafePoints;
}
// True while a hardware interrupt handler runs.
inline bool InInterruptHandler() { return Cpu.HandlerDepth > 0; }

inline void Sti() {
  Cpu.IF = true;
  SafePoint();
}
inline void RestoreFlags(uint16_t f) {
  Cpu.IF = (f & InterruptFlag) != 0;
  SafePoint();
}

// Idle detection: a poll that found nothing (no key, a tick read) and activity that resets
// the count (output, a key, a received byte, a screen change). Enough polls in a row with
// nothing happening let the host block until input or the program's next deadline.
//
// Deadlines: a wait of the program is made of checks of time (has a timer run out, what does a
// clock show), and each check says when its answer next changes. The host's wait ends no later
// than the earliest of them noted since the last wait or activity (the polls that make the
// program idle take every check of its wait again); when none was noted, at the next tick of
// the counter, so that a check that says nothing still sees every tick.
inline void DueAt(int64_t localMicros) {
  if (localMicros < Cpu.Due) Cpu.Due = localMicros;
}
// The local time at which the host's idle wait ends at the latest, for a host whose clock
// reads `now`.
int64_t IdleDeadline(int64_t now);
constexpr int IdlePollThreshold = 300;
void IdleWork();  // the host's wait, when the polls have come to the threshold
inline void NotePoll() {
  if (Cpu.HandlerDepth == 0 && ++Cpu.Polls >= IdlePollThreshold) IdleWork();
}
// Activity starts the count again, and what is due with it: the checks that follow say it
// afresh, within the polls that make the program idle again.
inline void NoteActivity() {
  Cpu.Polls = 0;
  Cpu.Due = Cpu.DueTick = NoDeadline;
}

}  // namespace pc
