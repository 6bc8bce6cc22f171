// The run time the program was written for: the exit chain, Halt and RunError, the bounded
// heap and the pseudo-random generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

// The exit chain. Each start-up that needs an exit step remembers ExitProc and installs its
// own procedure; each procedure puts the remembered one back. At the end of the program,
// however it ends, the run time calls ExitProc until it is null, clearing it before each call.
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;
extern int ExitCode;   // the exit code the program will end with
extern int ErrorCode;  // the run-time error number, 0 when none
// For tests: told of each exit step just before the run time calls it.
extern void (*ExitStepObserver)(ExitProcedure step);

// Ends the program with an exit code, through the exit chain.
[[noreturn]] void Halt(int code);
// Ends the program with a run-time error: the exit chain runs, then "Runtime error N" is
// shown and N is the exit code.
[[noreturn]] void RunError(int code);

// Runs a program entry as the loader would: then the exit chain, then the error report.
// Returns the exit code.
int RunProgram(void (*entry)());
// True between the program's start and the end of its exit chain.
bool ProgramRunning();
// True while the exit chain runs (a stop asked for from outside then waits for its end).
bool ExitChainRunning();

// Where the run time writes its own messages on the console (set by the console).
extern void (*ConsoleWrite)(std::string_view text);

// The heap: bounded, so exhaustion can be tested. Until HeapNonFatal is set an allocation
// that cannot be met is run-time error 203; afterwards it yields null.
void* GetMem(size_t bytes);
void FreeMem(void* p, size_t bytes);
size_t MemAvail();
extern bool HeapNonFatal;
constexpr size_t DefaultHeapSize = 400 * 1024;  // what a DOS program has left of 640 KB
extern size_t HeapSize;          // a machine setting, set after the reset to load state
extern long FailAllocationAt;    // for tests: the Nth allocation from now (1 = next) fails; 0 never
extern long AllocationCount;     // allocations asked for since load

// The pseudo-random generator: a 32-bit linear congruential generator.
extern uint32_t RandSeed;
uint32_t Random(uint32_t range);  // 0 <= result < range (0 when range is 0)

}  // namespace pc
