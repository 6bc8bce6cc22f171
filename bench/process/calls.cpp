/*
 * Runs the program as child processes for measurements: it builds a temporary directory tree with
 * the data files, starts calls on a socket or a pty, and exchanges bytes with them. A Call carries
 * the child's pid, the descriptor, the collected output and a mark behind the text WaitFor last
 * matched; a call at a pty also has an emulated screen, which is searched instead of the raw
 * bytes. Started pids go into one shared list: Stop takes its own out, StopAll kills whatever is
 * left. MakeLayout has to come before a start in its directories.
 */
#include "bench/process/calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {

// libvterm on 25 x 80 (rows first), UTF-8 as the program's terminal speaks it.
struct Terminal {
  VTerm* Vt;
  VTermScreen* Screen;
  Terminal() : Vt(vterm_new(25, 80)), Screen(nullptr) {
    vterm_set_utf8(Vt, 1);
    Screen = vterm_obtain_screen(Vt);
    // libvterm wants the screen layer reset once before it is used.
    vterm_screen_reset(Screen, 1);
  }
  ~Terminal() { vterm_free(Vt); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  void Feed(const char* bytes, size_t n) { vterm_input_write(Vt, bytes, n); }
  // Searches row by row, so text that wraps from one row to the next is not found.
  bool Shows(const std::string& text) const {
    for (int row = 0; row < 25; ++row) {
      // Room for 80 cells of four UTF-8 bytes each, 320 in all, and one to spare.
      char line[4 * 80 + 1];
      size_t n = vterm_screen_get_text(Screen, line, sizeof line - 1, VTermRect{row, row + 1, 0, 80});
      if (std::string(line, n).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

namespace {

// Pids StopAll still has to kill. A pid must leave the list when it is reaped elsewhere, since the
// system may give the number to another process.
std::vector<pid_t> Started;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Grid records of 139 bytes: 16 blocks (column, row, vertical), the expert's moves, the level,
// then bytes the program does not read. Record 0 is never read.
std::string GridFile() {
  struct Place {
    char Letter;
    uint8_t Column, Row, Vertical;
  };
  // AABCCM
  // DDBEEM
  // LL.F.M     L, the red block, slides into column 3 and back
  // GHHFIJ
  // GKK.IJ
  // OOOPPP
  const Place places[] = {{'A', 1, 1, 0}, {'B', 3, 1, 1}, {'C', 4, 1, 0}, {'D', 1, 2, 0}, {'E', 4, 2, 0},
                          {'F', 4, 3, 1}, {'G', 1, 4, 1}, {'H', 2, 4, 0}, {'I', 5, 4, 1}, {'J', 6, 4, 1},
                          {'K', 2, 5, 0}, {'L', 1, 3, 0}, {'M', 6, 1, 1}, {'O', 1, 6, 0}, {'P', 4, 6, 0}};
  std::string record(139, '\0');
  for (const Place& p : places) {
    // The letter picks the slot: L is the twelfth, so its three bytes start at 33. N has no block
    // here and its slot stays zero; the 16 slots end at 47.
    size_t at = size_t(p.Letter - 'A') * 3;
    record[at] = char(p.Column);
    record[at + 1] = char(p.Row);
    record[at + 2] = char(p.Vertical);
  }
  record[48] = 20;  // the expert's moves
  record[49] = 1;   // level: beginner
  // The blank record 0 puts this grid at offset 139, which makes it grid 1.
  return std::string(139, '\0') + record;
}

// One player record of 60 bytes: the name's count and characters, speed class 1, grid 2
// reached (grid 1 may be replayed).
std::string PlayerFile() {
  std::string record(60, '\0');
  const std::string name = "Bench Caller";
  // The count comes before the characters: 12 in byte 0, the name in bytes 1 to 12, zeros after
  // it.
  record[0] = char(name.size());
  record.replace(1, name.size(), name);
  record[45] = 1;
  record[46] = 2;
  return record;
}

// The info file as the parent door writes it (DOS lines).
std::string InfoFile(int port) {
  const std::string lines[12] = {"Bench Sysop", "Bench Caller", std::to_string(port), "38400", "38400", "60", "1",
                                 "Bench BBS",   "",             "",                   "0",     ""};
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void MakeParent(const std::string& parent, const std::string& program, int port) {
  namespace fs = std::filesystem;
  // Creates the parent directory too, so the data files below can be written into it.
  fs::create_directories(parent + "/SLX");
  WriteFile(parent + "/GRID.DAT", GridFile());
  WriteFile(parent + "/PLAYER.DAT", PlayerFile());
  WriteFile(parent + "/SLX/INFO.1", InfoFile(port));
  // The program's directory is the executable's own: a link to the build, or a copy.
  std::string exe = parent + "/SLX/slx";
  // A hard link cannot cross file systems; when /tmp lies on another one than the build, the copy
  // takes over.
  if (::link(program.c_str(), exe.c_str()) != 0) fs::copy_file(program, exe);
}

void SetSettings(const Settings& settings) {
  for (const std::string& s : settings) {
    // Splits at the first "=", so a value may contain more of them; each setting must have one.
    size_t eq = s.find('=');
    setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
  }
}

// A call's machine settings before its own: the layout's root as C: (the program's directory is
// <root>/L/SLX or <root>/R/SLX), and no COM port but COM1 on a line.
void CallSettings(const std::string& dir) {
  // Two levels up: /tmp/SBabcdef/R/SLX gives /tmp/SBabcdef. A trailing slash on dir would use up
  // one of the levels.
  setenv("SLX_DRIVE_C", std::filesystem::path(dir).parent_path().parent_path().c_str(), 1);
  // Blanks values inherited from the caller's environment, so COM1 must be set after this.
  for (int com = 1; com <= 8; ++com) setenv(("SLX_COM" + std::to_string(com)).c_str(), "", 1);
}

// For the forked child: it either becomes the program or exits, with 126 if the directory cannot
// be entered and 127 if the exec fails. The wrapper's words go in front, and execv searches no
// PATH, so the first word has to be a path.
[[noreturn]] void ExecProgram(const std::string& program, const std::string& dir, const Wrapper& under = {},
                             const std::vector<std::string>& args = {}) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  std::vector<std::string> words = under;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not change from here on.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

void NullStdio() {
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}
}  // namespace

void Remember(pid_t pid) { Started.push_back(pid); }
void Forget(pid_t pid) { std::erase(Started, pid); }

void StopAll() {
  // All are signalled before the first wait, so they end side by side.
  for (pid_t pid : Started) kill(pid, SIGKILL);
  for (pid_t pid : Started) waitpid(pid, nullptr, 0);
  Started.clear();
}

Layout MakeLayout(const std::string& program) {
  // Short names: every component of the path is a DOS name for the program.
  char root[] = "/tmp/SBXXXXXX";
  // mkdtemp replaces the six X in place, giving a name of eight characters, the most a DOS name
  // has before its dot.
  if (!mkdtemp(root)) throw std::runtime_error("mkdtemp failed");
  Layout l{root, std::string(root) + "/L/SLX", std::string(root) + "/R/SLX"};
  // The info file in L names port 0, the one in R port 1, the COM line StartRemote connects.
  MakeParent(l.Root + "/L", program, 0);
  MakeParent(l.Root + "/R", program, 1);
  return l;
}

void RemoveLayout(const Layout& l) {
  // With an error code the removal does not throw; what cannot be deleted stays behind.
  std::error_code ec;
  std::filesystem::remove_all(l.Root, ec);
}

// Put in front of the program as StartRemote's wrapper; PeakResidentKiB reads the file it leaves.
Wrapper TimeReport(const std::string& file) { return {"/usr/bin/time", "-v", "-o", file}; }

// With a negative line it makes a socket pair and keeps the near end in Fd. Otherwise it takes
// over the given descriptor, closes it in this process, and leaves Fd for the caller to fill, for
// instance with the other end from TcpPair.
Call StartRemote(const std::string& dir, const Settings& settings, int line, const Wrapper& under) {
  int fds[2] = {-1, -1};
  if (line < 0) {
    // Close-on-exec keeps programs started later from inheriting these ends and holding the line
    // open.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
  } else {
    fds[0] = -1;
    fds[1] = line;
  }
  Call c;
  c.Pid = fork();
  if (c.Pid < 0) throw std::runtime_error("fork");
  if (c.Pid == 0) {
    // The program inherits its end of the line as a BBS hands it over.
    int theirs = fds[1] == 3 ? 3 : dup2(fds[1], 3);
    // dup2 gives a copy without close-on-exec, but a line already on 3 is not copied, so the flag
    // is cleared by hand. The line must be on 3 before NullStdio replaces 0 to 2.
    fcntl(theirs, F_SETFD, 0);
    NullStdio();
    // The order matters: blank all ports, connect COM1, then let the caller's settings override
    // both.
    CallSettings(dir);
    setenv("SLX_COM1", "fd:3", 1);
    SetSettings(settings);
    ExecProgram(dir + "/slx", dir, under);
  }
  Remember(c.Pid);
  if (line < 0) {
    // While this process held the program's end too, it would never see end of output when the
    // program exits.
    close(fds[1]);
    c.Fd = fds[0];
  } else {
    close(line);
  }
  return c;
}

void TcpPair(int& ours, int& theirs) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in a is zero, so the system picks a free one, and getsockname reads it back for the
  // connect.
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no loopback listener");
  ours = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The listener's queue completes the connection before accept4 is called, so one thread can do
  // both.
  if (connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no loopback connection");
  theirs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  int one = 1;
  // Without this, small writes such as single keys could be held back until earlier ones are
  // acknowledged.
  setsockopt(ours, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

double PeakResidentKiB(const std::string& timeReport) {
  std::ifstream in(timeReport);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find("Maximum resident set size (kbytes): ");
    // The label is 36 characters long, so the number starts right behind it.
    if (at != std::string::npos) return std::stod(line.substr(at + 36));
  }
  throw std::runtime_error("no report from /usr/bin/time");
}

Call StartAtPty(const std::string& program, const std::string& dir, const Settings& settings,
                const std::vector<std::string>& args) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Call c;
  c.Pid = forkpty(&c.Fd, nullptr, nullptr, &size);
  if (c.Pid < 0) throw std::runtime_error("forkpty");
  if (c.Pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    SetSettings(settings);
    ExecProgram(program, dir, {}, args);
  }
  Remember(c.Pid);
  // Set once the child is forked, so that programs started later do not keep this pty open.
  fcntl(c.Fd, F_SETFD, FD_CLOEXEC);
  c.Screen = std::make_shared<Terminal>();
  return c;
}

Settings LocalSettings(const std::string& dir, const Settings& settings) {
  Settings all;
  all.push_back("SLX_DRIVE_C=" + std::filesystem::path(dir).parent_path().parent_path().string());
  for (int com = 1; com <= 8; ++com) all.push_back("SLX_COM" + std::to_string(com) + "=");
  // SetSettings applies the list in order, so the caller's entries come last and win.
  all.insert(all.end(), settings.begin(), settings.end());
  return all;
}

Call StartLocal(const std::string& dir, const Settings& settings) {
  return StartAtPty(dir + "/slx", dir, LocalSettings(dir, settings));
}

// Takes in all that is waiting without blocking. True means nothing more for now, false that the
// output has ended or failed.
bool ReadAvailable(Call& c) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(c.Fd, buf, sizeof buf, MSG_DONTWAIT);
    // recv works on sockets only. A pty is polled first, because a plain read would block when
    // nothing is there.
    if (n < 0 && errno == ENOTSOCK) {
      pollfd p{c.Fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return true;
      n = read(c.Fd, buf, sizeof buf);
    }
    if (n > 0) {
      c.Output.append(buf, size_t(n));
      if (c.Screen) c.Screen->Feed(buf, size_t(n));
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

// Raw output is searched from Mark on, so one match is not found twice. On a screen, text that
// still stands there from before matches at once.
bool WaitFor(Call& c, const std::string& text, double timeoutSeconds, Clock::time_point* seen) {
  Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    size_t at = c.Screen ? (c.Screen->Shows(text) ? c.Output.size() - text.size() : std::string::npos)
                         : c.Output.find(text, c.Mark);
    if (at != std::string::npos) {
      if (seen) *seen = Clock::now();
      c.Mark = at + text.size();
      return true;
    }
    Clock::time_point now = Clock::now();
    if (now >= end) return false;
    pollfd p{c.Fd, POLLIN, 0};
    // Rounded up: with 0.4 ms left the cast gives 0, and poll would return at once and spin until
    // the end.
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
    // The last bytes before the end of output may hold the text, so it is looked for once more; if
    // it is there, the next round reports it.
    if (poll(&p, 1, ms) > 0 && !ReadAvailable(c) && !(c.Screen ? c.Screen->Shows(text) : c.Output.find(text, c.Mark) != std::string::npos))
      return false;
  }
}

// Keeps reading from several calls for the whole time, so that no program stalls on a full line.
void DrainFor(std::vector<Call*>& calls, double seconds) {
  Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<pollfd> fds;
  while (Clock::now() < end) {
    fds.clear();
    for (Call* c : calls) fds.push_back({c->Fd, POLLIN, 0});
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()) + 1;
    if (poll(fds.data(), fds.size(), ms) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) {
        ReadAvailable(*calls[i]);
        // Only the tail is needed once a call waits: long runs keep their memory small.
        if (calls[i]->Output.size() > (1u << 20)) {
          // Offsets shift with the erase, so Mark restarts at the first of the 4096 bytes kept.
          calls[i]->Output.erase(0, calls[i]->Output.size() - 4096);
          calls[i]->Mark = 0;
        }
        if (fds[i].revents & (POLLHUP | POLLERR)) fds[i].fd = -1;
      }
  }
}

void Send(Call& c, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(c.Fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{c.Fd, POLLOUT, 0};
      poll(&p, 1, 100);
      // The program may itself be stuck writing output and so not reading; emptying its line lets
      // both sides go on.
      ReadAvailable(c);
      continue;
    }
    if (n <= 0) throw std::runtime_error("write to a call failed");
    at += size_t(n);
  }
}

void Stop(Call& c) {
  if (c.Pid > 0) {
    Forget(c.Pid);
    kill(c.Pid, SIGTERM);
    // Up to 2000 rounds of about 1 ms give the program some two seconds to end by itself before
    // SIGKILL.
    for (int i = 0; i < 2000; ++i) {
      if (c.Fd >= 0) ReadAvailable(c);  // a program writing its last output is not held up
      int status;
      if (waitpid(c.Pid, &status, WNOHANG) == c.Pid) {
        c.Pid = -1;
        break;
      }
      usleep(1000);
    }
    if (c.Pid > 0) {
      kill(c.Pid, SIGKILL);
      waitpid(c.Pid, nullptr, 0);
      c.Pid = -1;
    }
  }
  if (c.Fd >= 0) close(c.Fd);
  // Pid and Fd are both -1 now, so a second Stop does nothing.
  c.Fd = -1;
}

}  // namespace bench
