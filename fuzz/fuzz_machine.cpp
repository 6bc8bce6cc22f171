#include "fuzz/fuzz_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pc/bios/keyboard.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/dos/dos_drives.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace fuzz {

namespace {
constexpr int64_t Second = 1000000;
constexpr int64_t Day = 86400 * Second;
// A run that still waits after this many idle passes past its end hangs.
constexpr long HangIdles = 200000;
// Ticks that input may wait for the program to take it (about a minute).
constexpr long StallTicks = 1100;

// The first microsecond at which the BIOS tick counter has moved on.
int64_t NextTick(int64_t now) {
  int64_t dayStart = now - ((now % Day) + Day) % Day;
  int64_t tick = (now - dayStart) * pc::TicksPerDay / Day + 1;
  return dayStart + (tick * Day + pc::TicksPerDay - 1) / pc::TicksPerDay;
}
}  // namespace

Machine* Current = nullptr;
pc::FarPtr BiosKeyboard = 0;

// The BIOS keyboard service, watched: a check for a key is a wait for one.
void KeyCheck(pc::Registers& r) {
  if (Current && (r.AH() == 0x01 || r.AH() == 0x11)) Current->KeyChecked();
  if (pc::InterruptHandler bios = pc::HandlerAt(BiosKeyboard)) bios(r);
}

Machine::Machine() {
  pc::ResetToLoadState();
  pc::CurrentHost = this;
  Current = this;
  MountScratch();
  BiosKeyboard = pc::GetIntVec(0x16);
  pc::SetIntVec(0x16, KeyCheck);
  // Noon, far from midnight, so that no timer crosses the day's end by accident.
  now_ = int64_t(20809) * Day + 12 * 3600 * Second;
}

Machine::~Machine() {
  if (pc::CurrentHost == this) pc::CurrentHost = nullptr;
  if (Current == this) Current = nullptr;
}

int Machine::Run(void (*entry)()) { return pc::RunProgram(entry); }

void Machine::SetKeys(std::string_view keys) {
  typed_.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t c = uint8_t(keys[i]), scan = 0;
    if (c == 0 && i + 1 < keys.size()) scan = uint8_t(keys[++i]);
    typed_.push_back({false, c, scan});
  }
  next_ = 0;
}

void Machine::SetTyped(std::string_view typed) {
  typed_.clear();
  for (size_t i = 0; i + 1 < typed.size(); i += 2) {
    bool remote = typed[i] & 1;
    uint8_t c = uint8_t(typed[i + 1]), scan = 0;
    if (!remote && c == 0 && i + 2 < typed.size()) scan = uint8_t(typed[++i + 1]);
    typed_.push_back({remote, c, scan});
  }
  next_ = 0;
}

namespace {
bool KeyBufferEmpty() { return pc::PeekW(pc::BiosDataSeg, 0x1A) == pc::PeekW(pc::BiosDataSeg, 0x1C); }
}  // namespace

bool Machine::Deliver() {
  bool delivered = false;
  while (next_ < typed_.size()) {
    const Typed& t = typed_[next_];
    if (t.Remote && !caller_.Send) {
      ++next_;  // no caller to type it
      continue;
    }
    // Keep the order across the two sides: the other side first takes what it has.
    if (t.Remote != lastRemote_ && (t.Remote ? !KeyBufferEmpty() : caller_.Drained && !caller_.Drained())) break;
    if (t.Remote) {
      caller_.Send(t.Character);
    } else {
      if (!pc::KeyBufferHasRoom()) break;
      pc::StoreKey(t.Character, t.Scan);
    }
    lastRemote_ = t.Remote;
    ++next_;
    delivered = true;
  }
  if (next_ >= typed_.size() && endless_ >= 0 && KeyBufferEmpty()) {
    pc::StoreKey(uint8_t(endless_), 0);
    delivered = true;
  }
  pc::PumpDevices();
  return delivered;
}

void Machine::KeyChecked() {
  if (halted_) return;
  if (onKeyCheck_) onKeyCheck_();
  if (end_ == EndOfInput::LetTimePass || hooked_ || InputLeft() || !KeyBufferEmpty() || (caller_.Drained && !caller_.Drained())) {
    quietSince_ = -1;
    return;
  }
  if (quietSince_ < 0) quietSince_ = now_;
  // A few ticks with nothing more to type: the run is over.
  if (now_ - quietSince_ >= int64_t(quietTicks_) * Day / pc::TicksPerDay && pc::ProgramRunning()) {
    if (end_ == EndOfInput::Hook) {
      hooked_ = true;
      if (endHook_) endHook_();
      return;
    }
    halted_ = true;
    idles_ = 0;
    pc::Halt(0);
  }
}

void Machine::Idle() {
  ++idles_;
  // Input just handed over: the program was waiting for it.
  if (Deliver()) {
    idles_ = stalled_ = 0;
    return;
  }
  if (halted_) {
    // Ending: waits on the way out (pauses, draining) pass at once.
    now_ += Second;
    if (idles_ > HangIdles) Fail("the program still waits after its end", __FILE__, __LINE__);
    return;
  }
  if (idles_ > HangIdles) Fail("the program waits for ever without taking input", __FILE__, __LINE__);
  if (InputLeft()) {
    // Input waits until the program takes what it has: meanwhile time passes. A program that
    // takes nothing for a long while will not take the rest.
    now_ = NextTick(now_);
    if (++stalled_ > StallTicks && endless_ < 0) next_ = typed_.size();
    return;
  }
  if (end_ == EndOfInput::LetTimePass) now_ += int64_t(stepSeconds_) * Second;
  else now_ = NextTick(now_);
}

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz: %s:%d: %s\n", file, line, what);
  std::abort();
}

const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/slx-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) Fail("cannot make a scratch directory", __FILE__, __LINE__);
    // Removed at the end of the process.
    static struct Remover {
      std::string path;
      ~Remover() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } remover{tmpl};
    return tmpl;
  }();
  return dir;
}

void MountScratch() {
  pc::MountDrive('D', ScratchDir());
  pc::ProgramPath = "D:\\SLX";
}

void WriteScratch(const char* name, const uint8_t* data, size_t size) {
  std::string path = ScratchDir() + "/" + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write a scratch file", __FILE__, __LINE__);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Fail("cannot write a scratch file", __FILE__, __LINE__);
    done += size_t(n);
  }
  ::close(fd);
}

void RemoveScratch(const char* name) { ::unlink((ScratchDir() + "/" + name).c_str()); }

}  // namespace fuzz
