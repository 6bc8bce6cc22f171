// The built program as a child process for tests and benchmarks: a parent door's directory with
// two grids and the caller's record, the program beside its info file naming COM1, run there
// with the machine settings given (headless, stdin and stdout on /dev/null).
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/game/grid_fixtures.h"

namespace slx_process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The parent door's directory, the program beside its info file naming COM1, and the program
// run there as a child process with the machine settings given.
// Waits for a child's end: its exit code, 128 plus the signal that killed it, or -1 if it did
// not end within the (real) time given. Polls, since a test must not hang on a stuck child.
inline int WaitForExit(pid_t pid, double seconds, bool& exited) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

class Program {
 public:
  Program() {
    static int count = 0;
    dir_ = fs::temp_directory_path() / ("slx-line-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    fs::create_directories(dir_ / "puz/slx");
    fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx", dir_ / "puz/slx/slx");
    const char* info[12] = {"Joe Sysop", "Mary Smith", "1", "28800", "38400", "60", "1", "Test BBS", "", "", "0", ""};
    std::string text;
    for (const char* line : info) text += std::string(line) + "\r\n";
    WriteFile(dir_ / "puz/slx/INFO.1", text);
    WriteFile(dir_ / "puz/GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid(1), fixture::ThreeMoveGrid(2)}));
    WriteFile(dir_ / "puz/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, 3));
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts slx with SLX_COM1 set; `inherit` becomes its descriptor 3 when not -1.
  void Start(const std::string& com1, int inherit = -1) {
    pid_ = fork();
    if (pid_ == 0) {
      if (inherit >= 0) {
        dup2(inherit, 3);
        if (inherit != 3) close(inherit);
      }
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      // Nothing else of the test's: a far end left open here would keep the line up.
      for (int fd = 4; fd < 1024; ++fd) close(fd);
      if (chdir((dir_ / "puz/slx").c_str()) != 0) _exit(127);
      setenv("SLX_COM1", com1.c_str(), 1);
      setenv("SLX_CONSOLE", "none", 1);
      execl("./slx", "slx", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Waits for the program's end; its exit code, or -1 if it did not end in time.
  int Wait(double seconds) { return slx_process::WaitForExit(pid_, seconds, exited_); }

  std::string Log() const { return ReadFile(dir_ / "puz/SLX.LOG"); }
  pid_t Pid() const { return pid_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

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

}  // namespace slx_process
