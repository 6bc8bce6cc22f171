// A simulated PC for tests: a virtual clock that moves only while the program waits, a
// scripted local keyboard, scripted lines on the COM ports, and the real program entry run
// on its own thread, handed control back and forth so that exactly one side runs at a time.
//
// A scenario: build the machine, Start it (the program runs until it first waits), look at
// the screens, type, Advance the clock, and so on until the program has ended.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/bios/keyboard.h"
#include "pc/machine/host.h"

namespace sim {

// A key as the BIOS stores it: character and scan code.
struct Key {
  uint8_t Character;
  uint8_t Scan;
};

// The scan codes of the extended keys tests press, by their names (sim::F1, sim::Up, ...).
using namespace pc::scan;

class Machine : public pc::Host {
 public:
  // Puts the whole emulated PC back into its load-time state and makes this the host.
  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Clock: local date and time.
  void SetClock(int year, int month, int day, int hour, int minute, int second, int micro = 0);
  // Moves the clock, on the same day, to the first moment at which the BIOS tick counter
  // reads `tick` (0 .. TicksPerDay - 1).
  void SetTickCount(uint32_t tick);
  int64_t Now() const { return now_; }
  // Before Start: virtual time passes with no program running (the host waiting for a caller).
  void PassTime(int64_t micros) { now_ += micros; }

  // Runs the entry through the run time (exit chain, error report) on the program thread,
  // until the program first waits or ends.
  void Start(void (*entry)());
  // Resumes the program until it waits again with nothing left to deliver, or ends.
  // Returns false once the program has ended.
  bool RunUntilIdle();
  // Lets virtual time pass while the program runs, then runs until it waits.
  bool Advance(double seconds);
  // Runs until the program ends, advancing time while it waits, for at most the given
  // virtual seconds. Returns whether it ended.
  bool RunToEnd(double maxSeconds = 3600);

  bool Ended() const { return ended_; }
  int ExitCode() const { return exitCode_; }
  // Messages of the run time ("Runtime error 5").
  const std::vector<std::string>& Messages() const { return messages_; }

  // The local keyboard: keys are fed into the BIOS buffer as it has room.
  void Type(const std::string& text);  // characters (CR for Enter); scan codes as a PC gives them
  void Press(uint8_t scan);            // an extended key: 0 and its scan code
  void PressKey(Key k);
  bool KeysPending() const { return !keys_.empty(); }

  // The COM ports' wire sides (1..8); null is a port without a UART.
  void Wire(int com, pc::SerialLine* line);

  // Host.
  int64_t LocalMicros() override { return now_; }
  void Pump() override;
  void Idle() override;
  pc::SerialLine* Line(int com) override;
  void Message(std::string_view text) override { messages_.emplace_back(text); }
  void Beep(int hz, int ms) override;
  int Beeps() const { return beeps_; }
  // Counts how often the program waited (blocked in Idle).
  long IdleCalls() const { return idleCalls_; }

 private:
  void YieldToTest();   // program thread: hand control to the test and wait to be resumed
  void ResumeProgram(); // test thread: hand control to the program and wait for it to yield
  void AwaitYield(std::unique_lock<std::mutex>& lock);  // test thread: until the program yields
  bool LinesQuiet() const;  // every wired line a caller with nothing to give or hold back

  int64_t now_ = 0;
  int64_t advanceUntil_ = 0;
  std::deque<Key> keys_;
  pc::SerialLine* lines_[9] = {};
  bool devicesMoved_ = false;
  std::vector<std::string> messages_;
  int beeps_ = 0;
  long idleCalls_ = 0;

  std::thread program_;
  std::thread::id programThread_;  // set by the program thread itself
  std::mutex mutex_;
  std::condition_variable cv_;
  bool programTurn_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool abandoned_ = false;
  int exitCode_ = 0;
};

// Microseconds of local time for a date and time (proleptic Gregorian, no time zone).
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second, int micro = 0);

}  // namespace sim
