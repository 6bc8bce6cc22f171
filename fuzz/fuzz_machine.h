// The machine for one fuzz input, run on the fuzzer's own thread: every module back in its
// load-time state, a virtual clock that moves only while the program waits, keys from the
// input for the local keyboard and bytes from the input for the caller, and an end to the run
// once the input is used up.
//
// Inputs are independent: each one builds a Machine, which resets the whole emulated PC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/host.h"

namespace fuzz {

// How a run ends once the input is used up and the program waits for more.
enum class EndOfInput {
  Halt,         // the program is halted (through its exit chain) when it next looks for a
                // key after a few quiet ticks
  LetTimePass,  // time runs on in large steps until the program ends by its own timers
  Hook,         // as Halt, but the end hook is called (once) instead: the caller hangs up, ...
};

// One thing typed: a local key (character and scan code) or a byte from the caller.
struct Typed {
  bool Remote;
  uint8_t Character;
  uint8_t Scan;
};

// Where the caller's bytes go (a test port, a scripted line) and whether it has taken them all.
struct CallerSide {
  void (*Send)(uint8_t byte) = nullptr;
  bool (*Drained)() = nullptr;
};

class Machine : public pc::Host {
 public:
  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Local keys as GetKey returns them: a 0 byte and the next byte make one extended key
  // (0, scan code); any other byte is a character.
  void SetKeys(std::string_view keys);
  // Keys of both sides, two bytes each: a source byte (bit 0: from the caller) and the byte;
  // a local 0 takes one more byte, its scan code. Going from one side to the other waits
  // until the first side has taken everything, so the program sees them in this order.
  void SetTyped(std::string_view typed);
  void SetTyped(std::vector<Typed> typed) { typed_ = std::move(typed); next_ = 0; }
  void SetCaller(CallerSide caller) { caller_ = caller; }
  // Once the input is used up, this local key is always there (every wait for a key ends).
  void SetEndlessKey(char c) { endless_ = uint8_t(c); }
  void SetEnd(EndOfInput end, int quietTicks = 4, int stepSeconds = 30) {
    end_ = end;
    quietTicks_ = quietTicks;
    stepSeconds_ = stepSeconds;
  }
  // Called each time the program asks the BIOS whether a key is waiting: it then stands
  // between two of its operations, waiting for a key, and what must hold at a wait can be
  // checked.
  void SetOnKeyCheck(void (*check)()) { onKeyCheck_ = check; }
  void SetEndHook(void (*hook)()) { endHook_ = hook; }
  bool InputLeft() const { return next_ < typed_.size() || endless_ >= 0; }

  // Runs the entry as the loader would (exit chain, error report); returns the exit code.
  int Run(void (*entry)());

  int64_t LocalMicros() override { return now_; }
  void Pump() override { Deliver(); }
  void Idle() override;
  pc::SerialLine* Line(int com) override { return com >= 1 && com <= 8 ? lines_[com] : nullptr; }
  void Message(std::string_view text) override { messages_ += std::string(text) + "\n"; }
  void Wire(int com, pc::SerialLine* line) { lines_[com] = line; }

  const std::string& Messages() const { return messages_; }
  bool Halted() const { return halted_; }  // the run was ended for want of input
  int64_t Now() const { return now_; }
  void AdvanceClock(int64_t micros) { now_ += micros; }

  // The program asked whether a key is waiting (called by the watch on the BIOS keyboard).
  void KeyChecked();

 private:
  bool Deliver();  // input into the keyboard buffer and to the caller side; whether any went

  std::vector<Typed> typed_;
  size_t next_ = 0;
  bool lastRemote_ = false;
  CallerSide caller_;
  void (*onKeyCheck_)() = nullptr;
  void (*endHook_)() = nullptr;
  bool hooked_ = false;
  int64_t quietSince_ = -1;  // when the program first looked for a key with the input used up
  int endless_ = -1;
  EndOfInput end_ = EndOfInput::Halt;
  int quietTicks_ = 4;
  int stepSeconds_ = 30;
  int64_t now_ = 0;
  long idles_ = 0;
  long stalled_ = 0;
  bool halted_ = false;
  pc::SerialLine* lines_[9] = {};
  std::string messages_;
};

// Stops the fuzzer with a message when a property does not hold (a finding).
[[noreturn]] void Fail(const char* what, const char* file, int line);
#define FUZZ_CHECK(cond) \
  do { \
    if (!(cond)) ::fuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (0)

// A host directory for the files a target writes (on /dev/shm when there is one), the same for
// the whole process, mounted as drive D: by MountScratch (which every Machine calls), with the
// program at D:\SLX.
const std::string& ScratchDir();
void MountScratch();
void WriteScratch(const char* name, const uint8_t* data, size_t size);
void RemoveScratch(const char* name);

}  // namespace fuzz
