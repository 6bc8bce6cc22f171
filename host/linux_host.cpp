#include "host/linux_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "host/console_server.h"
#include "host/monotonic_clock.h"
#include "host/serial_endpoint_ports.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/stderr_line.h"
#include "host/terminal.h"
#include "host/wait.h"
#include "pc/cpu/memory.h"
#include "pc/dos/dos_drives.h"
#include "pc/runtime/runtime.h"

namespace host {

namespace {
constexpr int64_t Second = 1000000;
constexpr int64_t MaxWaitMicros = 60 * Second;

// SLX_IDLE=spin: the host never blocks while the program polls (only for measuring what the
// idle wait saves).
bool SpinWhenIdle = false;
}  // namespace

int64_t LinuxHost::LocalMicros() {
  // The program reads the tick counter several times for every byte it writes: the clock is
  // read once between two pumps, which keeps it within microseconds of the true time.
  if (clockFresh_) return clock_;
  clockFresh_ = true;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The time zone's offset is looked at again once a minute (daylight saving time).
  if (!offsetKnown_ || ts.tv_sec - offsetCheckedAt_ >= 60 || ts.tv_sec < offsetCheckedAt_) {
    tm local;
    time_t t = ts.tv_sec;
    localtime_r(&t, &local);
    offsetMicros_ = int64_t(local.tm_gmtoff) * Second;
    offsetCheckedAt_ = ts.tv_sec;
    offsetKnown_ = true;
  }
  clock_ = int64_t(ts.tv_sec) * Second + ts.tv_nsec / 1000 + offsetMicros_;
  return clock_;
}

void LinuxHost::Pump() {
  clockFresh_ = false;
  // The program pumps at every look for a key, dozens of times between two waits: the lines
  // and the devices exchange bytes at most every ExchangeMicros (the UARTs hand their output
  // to the lines at every write in any case).
  int64_t now = LocalMicros();
  if (now - exchangedAt_ >= ExchangeMicros || now < exchangedAt_) {
    exchangedAt_ = now;
    pc::PumpDevices();
    FlushDueComLines();
  }
  PumpTerminal();
  PumpConsole();
  CheckStop();
}

pc::SerialLine* LinuxHost::Line(int com) { return ComSerialLine(com); }

void LinuxHost::Idle() {
  // The UARTs take what has come and hand over what they hold first, so that the lines know
  // whether there is room for input; all gathered output is written before the wait.
  clockFresh_ = false;
  bool moved = pc::PumpDevices();
  FlushComLines();
  // A byte that has just reached a UART is the program's at once (its interrupt comes as this
  // returns); waiting would leave it there until the program's next deadline. Output that moved
  // means the program is not idle either.
  if (moved) return;
  // The program waits: the screen is brought up to date before the host blocks.
  DrawTerminal();
  DrawConsole();
  int terminal = TerminalFd();
  if (terminal != terminalFd_) {
    if (terminalFd_ >= 0) Unwatch(terminalFd_);
    if (terminal >= 0) Watch(terminal);
    terminalFd_ = terminal;
  }
  // Until the program's next deadline or a line's own, at most a minute (a step of the system
  // clock or of the time zone is seen within it).
  int64_t now = LocalMicros(), mono = MonotonicMicros();
  int64_t until = mono + std::clamp<int64_t>(pc::IdleDeadline(now) - now, 0, MaxWaitMicros);
  until = std::min(until, ComLinesDeadline());
  if (SpinWhenIdle) until = mono;
  polled_ = watched_;
  for (auto& p : polled_) p.revents = 0;
  size_t own = polled_.size();
  polled_.resize(own + 2 * ComPorts);
  int lines = ComPollFds(polled_.data() + own, 2 * ComPorts);
  polled_.resize(own + size_t(lines));
  // The published console's descriptors after the lines'.
  size_t consoleAt = polled_.size();
  polled_.resize(consoleAt + ConsolePollMax);
  int consoles = ConsolePollFds(polled_.data() + consoleAt, ConsolePollMax);
  polled_.resize(consoleAt + size_t(consoles));
  ++blockedWaits_;
  // A signal ends the wait: a stop is taken below, and the console sees a resize at once.
  int r = WaitForEvents(polled_.data(), polled_.size(), until);
  clockFresh_ = false;  // the wait took its time
  ComPolled(polled_.data() + own, lines, r >= 0);
  if (r > 0) ConsolePolled(polled_.data() + consoleAt, consoles);
  for (size_t i = 0; r > 0 && i < own; ++i)
    if (polled_[i].fd == terminal && polled_[i].revents) ReadTerminalKeys();  // a key: into the BIOS buffer now
  pc::PumpDevices();
  FlushComLines();
  CheckStop();
}

void LinuxHost::CheckStop() {
  if (stopping_ || !StopSignalPending() || !pc::ProgramRunning() || pc::ExitChainRunning()) return;
  int sig = TakeStopSignal();
  // With the caller on stdin and stdout a hang-up is the caller's: the line loses its carrier
  // and the door ends the call as it does for any lost carrier.
  if (sig == SIGHUP && HangUpStdioLines()) return;
  stopping_ = true;
  pc::Halt(128 + sig);
}

void LinuxHost::Beep(int, int) {
  TerminalBeep();
  ConsoleBeep();
}

void LinuxHost::FlushMessages() {
  std::vector<std::string> pending;
  pending.swap(messages_);
  for (const std::string& m : pending) Message(m);
}

void LinuxHost::Message(std::string_view text) {
  if (TerminalRunning()) {
    messages_.emplace_back(text);  // shown after the screen has been handed back
    return;
  }
  WriteStderrLine(text);
}

void LinuxHost::Watch(int fd) {
  Unwatch(fd);
  watched_.push_back({fd, POLLIN, 0});
}

void LinuxHost::Unwatch(int fd) {
  std::erase_if(watched_, [fd](const pollfd& p) { return p.fd == fd; });
}

namespace {
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The host directory the program was started from: the directory of the path it was started
// by (a link's own directory, not its target's), when that path leads to this executable;
// otherwise the executable's.
std::string StartDirectory(const char* invokedAs) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, size_t(n));
  if (invokedAs && std::strchr(invokedAs, '/')) {
    char real[PATH_MAX];
    if (::realpath(invokedAs, real) && exe == real) {
      std::string path = invokedAs;
      if (path[0] != '/' && ::getcwd(buf, sizeof buf)) path = std::string(buf) + "/" + path;
      return DirectoryOf(path);
    }
  }
  return DirectoryOf(exe);
}
}  // namespace

void ApplyMachineSettings(const char* invokedAs) {
  SpinWhenIdle = SpinWhenIdleSetting();

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> dir = DriveSetting(letter);
    if (!dir) continue;
    if (!dir->empty() && !IsDirectory(*dir)) SettingError(DriveSettingName(letter), "not a directory: " + Quoted(*dir));
    pc::MountDrive(letter, *dir);
  }

  if (std::optional<std::string> file = FileSetting()) {
    // A DOS path has no "=": the first one ends it.
    size_t eq = file->find('=');
    if (eq == std::string::npos || eq + 1 == file->size() || !pc::MapDosFile(file->substr(0, eq), file->substr(eq + 1)))
      SettingError(FileSettingName, "not a DOS file's full path, \"=\" and a host file: " + Quoted(*file));
  }

  std::string programDir = ProgramDirSetting();
  if (!programDir.empty() && !IsDirectory(programDir)) {
    SettingError(ProgramDirSettingName, "not a directory: " + Quoted(programDir));
    programDir.clear();
  }
  std::string dos;
  if (!programDir.empty() && !pc::HostToDosPath(programDir, dos)) {
    SettingError(ProgramDirSettingName, "on no DOS drive: " + Quoted(programDir));
    programDir.clear();
  }
  if (programDir.empty() && !pc::HostToDosPath(StartDirectory(invokedAs), dos)) dos.clear();
  if (!dos.empty()) {
    if (dos.back() != '\\') dos += '\\';
    pc::ProgramPath = dos + "SLX";
  }

  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf)) {
    std::string cwd;
    if (pc::HostToDosPath(buf, cwd) && pc::DosChangeDirectory(cwd) == 0) pc::DosSelectDrive(cwd[0] - 'A');
  }
}

}  // namespace host
