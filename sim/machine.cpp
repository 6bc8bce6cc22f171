#include "sim/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pc/bios/keyboard.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"
#include "sim/caller.h"

namespace sim {

namespace {
struct Abandoned {};
constexpr int64_t Second = 1000000;
// A program that runs this long without waiting is stuck: the test ends with a message, before
// ctest's time limit would stop it without one.
constexpr auto StuckAfter = std::chrono::seconds(30);
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t(era) * 146097 + int64_t(doe) - 719468;
}
}  // namespace

int64_t LocalTime(int year, int month, int day, int hour, int minute, int second, int micro) {
  int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
  return ((days * 24 + hour) * 60 + minute) * 60 * Second + int64_t(second) * Second + micro;
}

Machine::Machine() {
  pc::ResetToLoadState();
  pc::CurrentHost = this;
  now_ = LocalTime(2026, 12, 22, 12, 0, 0);
}

Machine::~Machine() {
  if (program_.joinable()) {
    if (!ended_) {
      // A scenario that stops early: unwind the parked program without its exit chain.
      std::lock_guard lock(mutex_);
      abandoned_ = true;
      programTurn_ = true;
      cv_.notify_all();
    }
    program_.join();
  }
  if (pc::CurrentHost == this) pc::CurrentHost = nullptr;
}

void Machine::SetClock(int year, int month, int day, int hour, int minute, int second, int micro) {
  now_ = LocalTime(year, month, day, hour, minute, second, micro);
}

void Machine::SetTickCount(uint32_t tick) {
  constexpr int64_t day = 86400 * Second;
  int64_t dayStart = now_ - ((now_ % day) + day) % day;
  now_ = dayStart + (int64_t(tick) * day + pc::TicksPerDay - 1) / pc::TicksPerDay;
}

void Machine::Start(void (*entry)()) {
  started_ = true;
  programTurn_ = true;
  program_ = std::thread([this, entry] {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return programTurn_; });
      programThread_ = std::this_thread::get_id();
    }
    int code = 0;
    try {
      code = pc::RunProgram(entry);
    } catch (const Abandoned&) {
    }
    std::lock_guard lock(mutex_);
    exitCode_ = code;
    ended_ = true;
    programTurn_ = false;
    cv_.notify_all();
  });
  std::unique_lock lock(mutex_);
  cv_.notify_all();
  AwaitYield(lock);
}

void Machine::AwaitYield(std::unique_lock<std::mutex>& lock) {
  if (!cv_.wait_for(lock, StuckAfter, [this] { return !programTurn_; })) {
    std::fprintf(stderr, "sim: the program ran %lld s without waiting\n", static_cast<long long>(StuckAfter.count()));
    std::abort();
  }
}

void Machine::ResumeProgram() {
  std::unique_lock lock(mutex_);
  if (ended_) return;
  programTurn_ = true;
  cv_.notify_all();
  AwaitYield(lock);
}

void Machine::YieldToTest() {
  std::unique_lock lock(mutex_);
  programTurn_ = false;
  cv_.notify_all();
  cv_.wait(lock, [this] { return programTurn_; });
  if (abandoned_) throw Abandoned{};
}

bool Machine::RunUntilIdle() {
  advanceUntil_ = now_;
  ResumeProgram();
  return !ended_;
}

bool Machine::Advance(double seconds) {
  advanceUntil_ = now_ + int64_t(seconds * Second);
  ResumeProgram();
  return !ended_;
}

bool Machine::RunToEnd(double maxSeconds) {
  int64_t limit = now_ + int64_t(maxSeconds * Second);
  while (!ended_ && now_ < limit) {
    advanceUntil_ = limit;
    ResumeProgram();
  }
  return ended_;
}

void Machine::Pump() {
  while (!keys_.empty() && pc::KeyBufferHasRoom()) {
    pc::StoreKey(keys_.front().Character, keys_.front().Scan);
    keys_.pop_front();
  }
  devicesMoved_ = pc::PumpDevices();
}

void Machine::Idle() {
  // A test reading the machine from its own thread (no program running) is not a wait.
  if (std::this_thread::get_id() != programThread_) {
    Pump();
    return;
  }
  ++idleCalls_;
  Pump();
  // Keys still to deliver: the program is not really waiting yet.
  if (!keys_.empty() && pc::KeyBufferHasRoom()) return;
  // Bytes still moving between the lines and the devices: not waiting either.
  if (devicesMoved_) return;
  if (now_ < advanceUntil_) {
    // Time passes to the program's next deadline, as the Linux host sleeps to it. A line that
    // may yet hand over input or take output would wake that host at some moment of its own,
    // which the simulation does not know: then the program looks again at every tick.
    int64_t until = pc::IdleDeadline(now_);
    if (!LinesQuiet()) until = std::min(until, pc::NextTickTime(now_));
    now_ = std::clamp(until, now_, advanceUntil_);
    if (now_ < advanceUntil_) return;
  }
  YieldToTest();
  Pump();
}

pc::SerialLine* Machine::Line(int com) { return com >= 1 && com <= 8 ? lines_[com] : nullptr; }

bool Machine::LinesQuiet() const {
  for (int com = 1; com <= 8; ++com) {
    if (!lines_[com]) continue;
    const Caller* caller = dynamic_cast<const Caller*>(lines_[com]);
    if (!caller || !caller->Quiet()) return false;
  }
  return true;
}

void Machine::Wire(int com, pc::SerialLine* line) {
  if (com >= 1 && com <= 8) lines_[com] = line;
}

void Machine::Beep(int, int) { ++beeps_; }

void Machine::Type(const std::string& text) {
  for (unsigned char c : text) {
    // Scan codes of the keys the tests type as characters; others carry 0.
    uint8_t scan = 0;
    if (c == '\r') scan = pc::scan::Enter;
    else if (c == 27) scan = pc::scan::Esc;
    else if (c == 8) scan = pc::scan::Backspace;
    else if (c == 9) scan = pc::scan::Tab;
    else if (c == ' ') scan = pc::scan::Space;
    keys_.push_back({c, scan});
  }
}

void Machine::Press(uint8_t scan) { keys_.push_back({0, scan}); }
void Machine::PressKey(Key k) { keys_.push_back(k); }

}  // namespace sim
