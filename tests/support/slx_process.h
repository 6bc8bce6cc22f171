// The built program as a child process for tests and benchmarks: a parent door's directory with
// the grids and the caller's record given (two grids by default), the program beside its info
// file naming COM1, run there with the machine settings given (headless; stdin and stdout on
// /dev/null unless the test gives them), or the launcher beside it run with a drop file.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/grid_fixtures.h"
#include "tests/support/signal_start.h"
#include "tests/support/slx_directory.h"
#include "tests/support/wait_until.h"

namespace slx_process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using slx_directory::ReadFile;
using slx_directory::WriteFile;

// Waits for a child's end: its exit code, 128 plus the signal that killed it, or -1 if it did
// not end within the (real) time given. Polls, since a test must not hang on a stuck child.
inline int WaitForExit(pid_t pid, double seconds, bool& exited) {
  int status = 0;
  exited = support::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!exited) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What the program gets of the test's descriptors: stdin, stdout, stderr and descriptor 3 (-1:
// none; stdin and stdout are then /dev/null, stderr the test's own).
struct Descriptors {
  int In = -1, Out = -1, Fd3 = -1, Err = -1;
};

// The parent door's directory, the program beside its info file naming COM1, and the program
// run there as a child process with the machine settings given.
class Program {
 public:
  explicit Program(const std::vector<game::GridRecord>& grids = {fixture::ThreeMoveGrid(1), fixture::ThreeMoveGrid(2)},
                   int gridReached = 3)
      : dir_(fs::temp_directory_path() / slx_directory::UniqueName("slx-line")) {
    slx_directory::PlaceProgram(dir_, slx_directory::Line::Com1);
    WriteFile(dir_ / "puz/GRID.DAT", fixture::GridFile(grids));
    WriteFile(dir_ / "puz/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, gridReached));
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Before a start: a machine setting (or any variable) for the program, and the sysop's
  // console on its stdin and stdout (a terminal the test gives, made its controlling terminal)
  // instead of none.
  void Set(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }
  void WithConsole() { console_ = true; }

  // Starts slx with SLX_COM1 set; `inherit` becomes its descriptor 3 when not -1.
  void Start(const std::string& com1, int inherit = -1) { Start(com1, Descriptors{-1, -1, inherit}); }
  void Start(const std::string& com1, Descriptors fds) { Run(&com1, fds, {"slx"}); }
  // Signals the program finds ignored when it starts (as a BBS may leave them).
  void IgnoreAtStart(const std::vector<int>& signals) { ignored_ = signals; }
  // Starts slx with SLX_COM1 unset (for a call the test's own info file makes local).
  void StartUnset(Descriptors fds = {}) { Run(nullptr, fds, {"slx"}); }
  // Starts slx-door, copied beside slx, with the arguments given, SLX_COM1 set (the drop files
  // are the test's; the door's directory is Door()).
  void StartDoor(const std::string& com1, const std::vector<std::string>& args, Descriptors fds) {
    fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx-door", dir_ / "puz/slx/slx-door", fs::copy_options::skip_existing);
    std::vector<std::string> argv{"slx-door"};
    argv.insert(argv.end(), args.begin(), args.end());
    Run(&com1, fds, argv);
  }
  // Starts slx with COM1 on one end of a new socketpair (its descriptor 3); the test's end, or
  // -1 if there is no socketpair.
  int StartOnASocket() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
    Start("fd:3", sv[1]);
    close(sv[1]);
    return sv[0];
  }

  // Waits for the program's end: its exit code, 128 plus the signal that killed it, or -1 if
  // it did not end in time.
  int Wait(double seconds) { return slx_process::WaitForExit(pid_, seconds, exited_); }

  std::string Log() const { return ReadFile(dir_ / "puz/SLX.LOG"); }
  // The parent door's directory (the program and its info file are in its slx/).
  fs::path Door() const { return dir_ / "puz"; }
  pid_t Pid() const { return pid_; }

  // Runs in the child just before the program starts (a test's private mounts).
  std::function<void()> BeforeExec;

 private:
  void Run(const std::string* com1, Descriptors fds, std::vector<std::string> argv) {
    pid_ = fork();
    if (pid_ == 0) {
      // As a BBS starts a door: SIGPIPE as the shell leaves it, at its default.
      signal(SIGPIPE, SIG_DFL);
      for (int sig : ignored_) signal_start::Set(sig, true);
      if (fds.Err >= 0 && fds.Err != fds.Fd3) dup2(fds.Err, 2);
      if (fds.Fd3 >= 0) {
        dup2(fds.Fd3, 3);
        if (fds.Fd3 != 3) close(fds.Fd3);
      }
      int null = open("/dev/null", O_RDWR);
      dup2(fds.In >= 0 ? fds.In : null, 0);
      dup2(fds.Out >= 0 ? fds.Out : null, 1);
      if (fds.Err >= 0 && fds.Err == fds.Fd3) dup2(3, 2);  // the caller's line as stderr too
      // Nothing else of the test's: a far end left open here would keep the line up.
      for (int fd = fds.Fd3 >= 0 ? 4 : 3; fd < 1024; ++fd) close(fd);
      if (chdir((dir_ / "puz/slx").c_str()) != 0) _exit(127);
      if (com1) setenv("SLX_COM1", com1->c_str(), 1);
      else unsetenv("SLX_COM1");
      if (console_) {
        unsetenv("SLX_CONSOLE");
        setsid();
        ioctl(0, TIOCSCTTY, 0);
      } else {
        setenv("SLX_CONSOLE", "none", 1);
      }
      for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
      if (BeforeExec) BeforeExec();
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(("./" + argv[0]).c_str(), args.data());
      _exit(127);
    }
  }

  fs::path dir_;
  std::vector<int> ignored_;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::vector<std::pair<std::string, std::string>> env_;
  bool console_ = false;
};

// The log line of a call that ended as its carrier was lost (at a key wait or while writing).
inline bool LoggedALostCarrier(const std::string& log) {
  return log.find(" SLX Node 1 Newcomer Aborted Port!\r\n") != std::string::npos ||
         log.find(" SLX Node 1 Newcomer Carrier Dropped, returning to BBS.\r\n") != std::string::npos;
}

// A free port on the loopback, found by binding port 0.
inline uint16_t FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

inline bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A caller's line on a pty, set as the test leaves it for the program: 19200 bps, canonical
// input with echo. Before holds those settings as the pty took them.
struct CallerPty {
  int Master = -1, Slave = -1;
  char Name[256] = {};
  termios Before{};

  // False if the pty could not be had or set.
  bool Open() {
    if (openpty(&Master, &Slave, Name, nullptr, nullptr) != 0 || tcgetattr(Slave, &Before) != 0) return false;
    cfsetispeed(&Before, B19200);
    cfsetospeed(&Before, B19200);
    Before.c_lflag |= ICANON | ECHO;
    return tcsetattr(Slave, TCSANOW, &Before) == 0 && tcgetattr(Slave, &Before) == 0;
  }
  ~CallerPty() {
    if (Master >= 0) close(Master);
    if (Slave >= 0) close(Slave);
  }
};

}  // namespace slx_process
