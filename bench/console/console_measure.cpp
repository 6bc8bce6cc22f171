// console_measure [--tmux] [program] [seconds] [keys]: starts the terminal probe door (by
// default build/terminal_probe) on a terminal of 80 x 25, then
//  - measures its CPU time (user + system) while it waits in GetKey for `seconds` (10),
//  - types `keys` (200) keys one at a time and measures how long each takes to be echoed,
// and prints the figures. The terminal is a pty of its own (TERM=xterm-256color): from the
// write of the key to the arrival of its echo; or, with --tmux, a tmux window watched through a
// control-mode client: from the send-keys command to tmux's notice of the echo in the pane.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpu_time.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::CpuSeconds;

// Output of the program with its escape sequences removed.
struct Screen {
  int Fd = -1;
  std::string Text;
  bool Control = false;  // the stream is a tmux control-mode client's notices
  bool inEscape = false;
  std::string line;

  void Feed(char c) {
    if (inEscape) {
      if (c >= '@' && c <= '~' && c != '[') inEscape = false;
      return;
    }
    if (c == 0x1b) inEscape = true;
    else if (uint8_t(c) >= 0x20) Text += c;  // control characters and escapes dropped
  }
  // A notice "%output %<pane> <text>" carries the pane's output with \ooo escapes.
  void Notice(const std::string& l) {
    if (l.rfind("%output ", 0) != 0) return;
    size_t at = l.find(' ', 8);
    if (at == std::string::npos) return;
    for (size_t i = at + 1; i < l.size(); ++i) {
      if (l[i] == '\\' && i + 3 < l.size()) {
        Feed(char(std::stoi(l.substr(i + 1, 3), nullptr, 8)));
        i += 3;
      } else {
        Feed(l[i]);
      }
    }
  }
  // Reads what is there within the time given; false on end of output.
  bool Read(int ms) {
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(Fd, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      if (!Control) {
        Feed(buf[i]);
      } else if (buf[i] == '\n') {
        Notice(line);
        line.clear();
      } else {
        line += buf[i];
      }
    }
    return true;
  }
  bool WaitFor(const std::string& s, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Text.find(s) == std::string::npos) {
      if (Clock::now() > until) return false;
      if (!Read(10)) return false;
    }
    return true;
  }
};

void Report(const std::string& where, double cpu, double wall, std::vector<double> ms) {
  std::printf("%s: waiting in GetKey: %.4f s CPU in %.2f s = %.3f %% of one core\n", where.c_str(), cpu, wall,
              100.0 * cpu / wall);
  if (ms.empty()) return;
  double sum = 0;
  for (double v : ms) sum += v;
  std::sort(ms.begin(), ms.end());
  std::printf("%s: key echo over %zu keys: median %.3f ms, mean %.3f ms, 99th %.3f ms, max %.3f ms\n",
              where.c_str(), ms.size(), ms[ms.size() / 2], sum / double(ms.size()), ms[ms.size() * 99 / 100],
              ms.back());
}

const char Typed[] = "abcdfgijklmnoprstuvwxyz0123456789";  // not e, h and q: the probe's own keys

// A tmux window with the probe, and a control-mode client on it: commands in, notices out.
int MeasureInTmux(const std::string& program, int seconds, int keys) {
  std::string sock = "slx-measure-" + std::to_string(getpid());
  std::string pidFile = "/tmp/" + sock + ".pid";
  std::string tmux = "tmux -L " + sock + " -f /dev/null ";
  if (std::system((tmux + "new-session -d -s m -x 80 -y 25 'SLX_PROBE_PID=" + pidFile + " " + program +
                   "' \\; set-option -g window-size manual \\; set-option -g status off").c_str()) != 0) {
    std::fprintf(stderr, "tmux did not start\n");
    return 1;
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return 1;
  pid_t client = fork();
  if (client == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execlp("tmux", "tmux", "-L", sock.c_str(), "-C", "attach-session", "-t", "m", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  Screen notices;
  notices.Fd = out[0];
  notices.Control = true;
  auto command = [&](const std::string& c) { return write(in[1], (c + "\n").data(), c.size() + 1) > 0; };
  // The probe's first screen came before the client: wait for it in the pane itself.
  bool started = false;
  for (int i = 0; i < 500 && !started; ++i) {
    FILE* p = popen((tmux + "capture-pane -p -t m").c_str(), "r");
    char line[256];
    while (p && fgets(line, sizeof line, p))
      if (std::strstr(line, "Keys:")) started = true;
    if (p) pclose(p);
    notices.Read(10);
  }
  if (!started) {
    std::fprintf(stderr, "the probe did not start\n");
    return 1;
  }
  notices.Read(200);
  std::ifstream pf(pidFile);
  pid_t pid = 0;
  pf >> pid;

  double cpu0 = CpuSeconds(pid);
  auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) notices.Read(100);
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = CpuSeconds(pid) - cpu0;

  std::vector<double> ms;
  for (int i = 0; i < keys; ++i) {
    char key = Typed[i % (sizeof Typed - 1)];
    notices.Text.clear();
    auto start = Clock::now();
    command(std::string("send-keys -t m ") + key);
    if (!notices.WaitFor(std::to_string(int(key)), 2000)) {
      std::fprintf(stderr, "no echo for key %d\n", i);
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    usleep(20000);
    notices.Read(0);
  }
  Report("tmux", cpu, wall, ms);
  command("send-keys -t m q");
  usleep(200000);
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  close(in[1]);
  waitpid(client, nullptr, 0);
  unlink(pidFile.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool inTmux = argc > 1 && std::strcmp(argv[1], "--tmux") == 0;
  if (inTmux) {
    --argc;
    ++argv;
  }
  std::string program = argc > 1 ? argv[1] : std::string(SLX_BUILD_DIR) + "/terminal_probe";
  int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  int keys = argc > 3 ? std::atoi(argv[3]) : 200;
  if (inTmux) return MeasureInTmux(program, seconds, keys);

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  Screen screen;
  screen.Fd = master;
  if (!screen.WaitFor("Keys:", 5000)) {
    std::fprintf(stderr, "the probe did not start\n");
    return 1;
  }
  screen.Read(200);  // the rest of the first screen

  // CPU while waiting in GetKey; the output is drained meanwhile.
  double cpu0 = CpuSeconds(pid);
  auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) screen.Read(100);
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = CpuSeconds(pid) - cpu0;

  // Echo latency: each key is typed when the previous echo has arrived and the program waits.
  std::vector<double> ms;
  for (int i = 0; i < keys; ++i) {
    char key = Typed[i % (sizeof Typed - 1)];
    std::string echo = std::to_string(int(key));  // the blank before it may be a cursor move
    screen.Text.clear();
    auto start = Clock::now();
    if (write(master, &key, 1) != 1) break;
    if (!screen.WaitFor(echo, 2000)) {
      std::fprintf(stderr, "no echo for key %d\n", i);
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    usleep(20000);  // a typist's pace: the program is waiting again when the next key comes
    screen.Read(0);
  }
  Report("pty", cpu, wall, ms);
  char q = 'q';
  (void)!write(master, &q, 1);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) screen.Read(20);
  return 0;
}
