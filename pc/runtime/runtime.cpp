#include "pc/runtime/runtime.h"

#include <cstdlib>
#include <string>
#include <unordered_set>

#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

ExitProcedure ExitProc = nullptr;
int ExitCode = 0;
int ErrorCode = 0;
void (*ExitStepObserver)(ExitProcedure) = nullptr;
void (*ConsoleWrite)(std::string_view) = nullptr;
bool HeapNonFatal = false;
size_t HeapSize = DefaultHeapSize;
long FailAllocationAt = 0;
long AllocationCount = 0;
uint32_t RandSeed = 0;

namespace {
struct ProgramEnd {};  // unwinds the program's stack to RunProgram

size_t HeapUsed = 0;
// Blocks handed out and not yet freed. A program's memory goes back when it ends, however it
// ends, as DOS frees it; so a program stopped mid-run (a test scenario) leaks nothing.
std::unordered_set<void*>& Blocks() {
  static std::unordered_set<void*> blocks;
  return blocks;
}
bool Running = false;
bool InExitChain = false;

const AtLoad reset(PhaseDos, [] {
  ExitProc = nullptr;
  ExitCode = 0;
  ErrorCode = 0;
  ExitStepObserver = nullptr;
  HeapNonFatal = false;
  for (void* p : Blocks()) std::free(p);
  Blocks().clear();
  HeapUsed = 0;
  HeapSize = DefaultHeapSize;
  FailAllocationAt = 0;
  AllocationCount = 0;
  RandSeed = 0;
  Running = false;
  InExitChain = false;
});

// The heap hands out memory in 8-byte units, as the original run time did.
size_t Granule(size_t bytes) { return (bytes + 7) & ~size_t(7); }

void RunExitChain() {
  InExitChain = true;
  while (ExitProc) {
    ExitProcedure p = ExitProc;
    ExitProc = nullptr;
    if (ExitStepObserver) ExitStepObserver(p);
    try {
      p();
    } catch (const ProgramEnd&) {
      // A step that halts sets the code; the chain goes on with what it left in ExitProc.
    }
  }
  InExitChain = false;
}
}  // namespace

void Halt(int code) {
  ExitCode = code;
  throw ProgramEnd{};
}

void RunError(int code) {
  ErrorCode = code;
  Halt(code);
}

bool ProgramRunning() { return Running; }
bool ExitChainRunning() { return InExitChain; }

int RunProgram(void (*entry)()) {
  Running = true;
  try {
    entry();
    ExitCode = 0;
  } catch (const ProgramEnd&) {
  }
  RunExitChain();
  if (ErrorCode != 0) {
    std::string text = "Runtime error " + std::to_string(ErrorCode);
    if (ConsoleWrite) ConsoleWrite(text + "\r\n");
    if (CurrentHost) CurrentHost->Message(text);
  }
  Running = false;
  return ExitCode & 0xFF;
}

void* GetMem(size_t bytes) {
  ++AllocationCount;
  size_t need = Granule(bytes);
  bool injected = FailAllocationAt > 0 && --FailAllocationAt == 0;
  if (injected || need > HeapSize - HeapUsed) {
    if (!HeapNonFatal) RunError(203);  // heap overflow
    return nullptr;
  }
  void* p = std::calloc(1, need ? need : 1);
  if (!p) std::abort();
  Blocks().insert(p);
  HeapUsed += need;
  return p;
}

void FreeMem(void* p, size_t bytes) {
  if (!p || !Blocks().erase(p)) return;
  std::free(p);
  size_t n = Granule(bytes);
  HeapUsed = n > HeapUsed ? 0 : HeapUsed - n;
}

size_t MemAvail() { return HeapSize - HeapUsed; }

uint32_t Random(uint32_t range) {
  RandSeed = RandSeed * 0x08088405u + 1;
  return uint32_t((uint64_t(RandSeed) * range) >> 32);
}

}  // namespace pc
