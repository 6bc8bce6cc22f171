#include "fuzz/fuzz_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pc/dos_drives.h"
#include "pc/keyboard.h"
#include "pc/load.h"
#include "pc/memory.h"
#include "pc/runtime.h"

namespace fuzz {

namespace {
constexpr int64_t Second = 1000000;
constexpr int64_t Day = 86400 * Second;
// A run that still waits after this many idle passes past its end hangs.
constexpr long HangIdles = 200000;

// The first microsecond at which the BIOS tick counter has moved on.
int64_t NextTick(int64_t now) {
  int64_t dayStart = now - ((now % Day) + Day) % Day;
  int64_t tick = (now - dayStart) * pc::TicksPerDay / Day + 1;
  return dayStart + (tick * Day + pc::TicksPerDay - 1) / pc::TicksPerDay;
}
}  // namespace

Machine::Machine() {
  pc::ResetToLoadState();
  pc::CurrentHost = this;
  // Noon, far from midnight, so that no timer crosses the day's end by accident.
  now_ = int64_t(20809) * Day + 12 * 3600 * Second;
}

Machine::~Machine() {
  if (pc::CurrentHost == this) pc::CurrentHost = nullptr;
}

int Machine::Run(void (*entry)()) { return pc::RunProgram(entry); }

void Machine::Pump() {
  while (next_ < keys_.size() && pc::KeyBufferHasRoom()) {
    uint8_t c = uint8_t(keys_[next_++]);
    uint8_t scan = 0;
    if (c == 0 && next_ < keys_.size()) scan = uint8_t(keys_[next_++]);
    pc::StoreKey(c, scan);
  }
  pc::PumpDevices();
}

void Machine::Idle() {
  ++idles_;
  Pump();
  if (KeysLeft()) return;
  if (halted_) {
    // Ending: waits on the way out (pauses, draining) pass at once.
    now_ += Second;
    if (idles_ > HangIdles) Fail("the program still waits after its end", __FILE__, __LINE__);
    return;
  }
  if (end_ == EndOfKeys::LetTimePass) {
    now_ += int64_t(stepSeconds_) * Second;
    if (++quiet_ > HangIdles) Fail("the program never ends on its own timers", __FILE__, __LINE__);
    return;
  }
  now_ = NextTick(now_);
  if (++quiet_ > quietTicks_ && pc::ProgramRunning()) {
    halted_ = true;
    idles_ = 0;
    pc::Halt(0);
  }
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

void MountScratch() { pc::MountDrive('D', ScratchDir()); }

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
