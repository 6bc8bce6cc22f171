// The machine for one fuzz input, run on the fuzzer's own thread: every module back in its
// load-time state, a virtual clock that moves only while the program waits, local keys taken
// from the input, and an end to the run once the keys are used up.
//
// Inputs are independent: each one builds a Machine, which resets the whole emulated PC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/host.h"

namespace fuzz {

// How a run ends once the keys are used up and the program waits for more.
enum class EndOfKeys {
  Halt,      // after a few quiet ticks the program is halted (through its exit chain)
  LetTimePass,  // time runs on in large steps until the program ends by its own timers
};

class Machine : public pc::Host {
 public:
  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Local keys as GetKey returns them: a 0 byte and the next byte make one extended key
  // (0, scan code); any other byte is a character.
  void SetKeys(std::string_view keys) { keys_ = keys; next_ = 0; }
  bool KeysLeft() const { return next_ < keys_.size(); }
  void SetEnd(EndOfKeys end, int quietTicks = 4, int stepSeconds = 30) {
    end_ = end;
    quietTicks_ = quietTicks;
    stepSeconds_ = stepSeconds;
  }

  // Runs the entry as the loader would (exit chain, error report); returns the exit code.
  int Run(void (*entry)());

  int64_t LocalMicros() override { return now_; }
  void Pump() override;
  void Idle() override;
  pc::SerialLine* Line(int com) override { return com >= 1 && com <= 8 ? lines_[com] : nullptr; }
  void Message(std::string_view text) override { messages_ += std::string(text) + "\n"; }
  void Wire(int com, pc::SerialLine* line) { lines_[com] = line; }

  const std::string& Messages() const { return messages_; }
  long IdleCalls() const { return idles_; }
  bool Halted() const { return halted_; }  // the run was ended for want of keys

 private:
  std::string_view keys_;
  size_t next_ = 0;
  EndOfKeys end_ = EndOfKeys::Halt;
  int quietTicks_ = 4;
  int stepSeconds_ = 30;
  int64_t now_ = 0;
  long idles_ = 0;
  long quiet_ = 0;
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
// the whole process, mounted as drive D: by MountScratch.
const std::string& ScratchDir();
void MountScratch();
void WriteScratch(const char* name, const uint8_t* data, size_t size);
void RemoveScratch(const char* name);

}  // namespace fuzz
