// bench_process [--window S] [--calls N] [--keys K] [--paused-keys P] [--only NAME]: whole-process
// figures of the built program, each beside its reference measured in the same run, printed as
// rows of one Markdown table (figure, measured, reference, ratio, goal, met):
//  - CPU of a call waiting at the grid menu, remote and local, over S seconds (30), against the
//    same call with SLX_IDLE=spin; N remote calls (200) waiting at once, headless, against one
//    call, and how fast each of them then answers a key;
//  - a caller's arrow key to the block's redraw back at the caller over TCP loopback, median
//    and 99th percentile of K keys (1000), against a plain echo over the same kind of socket;
//  - the same for P keys (10000) each after a random pause of 0-250 ms, spread over calls
//    running at once, slowest, median and 99th percentile, against plain echoes paced alike
//    beside them;
//  - output through the whole path into a socket (full repaints and help pages) against
//    write() of the same bytes in 4 KiB blocks, and the same output through ",utf8" against it;
//  - a remote call waiting at the menu through ",utf8" against one without, and one whose
//    console is published (SLX_CONSOLES) and unwatched against one without;
//  - a caller's key at the menu to its echo at an attached console, against the echo at the
//    caller;
//  - the start of a local call to the grid menu on its screen against an empty program;
//  - the peak resident memory of a whole remote call (/usr/bin/time -v), and of a call whose
//    telnet peer floods option requests without reading until the program ends the call.
// The CPU windows run side by side; everything else runs alone.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/process/calls.h"
#include "bench/process/console_watch.h"
#include "bench/process/flood.h"

using namespace bench;

namespace {

std::string Program() { return std::string(SLX_BUILD_DIR) + "/slx"; }
std::string EmptyProgram() { return std::string(SLX_BUILD_DIR) + "/bench_empty_program"; }

std::string Format(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

void Row(const std::string& figure, const std::string& measured, const std::string& reference,
         const std::string& ratio, const std::string& goal, bool met) {
  std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), reference.c_str(), ratio.c_str(),
              goal.c_str(), met ? "yes" : "**no**");
  std::fflush(stdout);
}

void Note(const std::string& text) {
  std::fprintf(stderr, "bench_process: %s\n", text.c_str());
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(p / 100.0 * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void Expect(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// The grid menu is on the caller's screen (or the sysop's): the program waits for the number.
void AtMenu(Call& c) {
  if (WaitFor(c, "Choice,", 10)) return;
  int status = 0;
  std::string how = waitpid(c.Pid, &status, WNOHANG) == c.Pid ? " (it ended with status " + std::to_string(status) + ")" : "";
  std::string tail = c.Output.substr(c.Output.size() > 120 ? c.Output.size() - 120 : 0);
  for (char& ch : tail)
    if (uint8_t(ch) < 32) ch = '.';
  throw std::runtime_error("the grid menu never came" + how + "; output: " + std::to_string(c.Output.size()) + " bytes, ending " + tail);
}

// --- CPU while waiting ---------------------------------------------------------------------

struct IdleFigures {
  double Remote = 0, RemoteSpin = 0, Local = 0, LocalSpin = 0;  // share of one core
  double RemoteUtf8 = 0;                                         // the remote call through ,utf8
  double RemotePublished = 0;  // the remote call with its console published, nobody watching
  double Many = 0;                                              // all calls together
  int Calls = 0;
  std::vector<double> AnswerMs;  // each of the many: a key to its echo
};

// Each call's share of one core over the window, every call drained meanwhile.
std::vector<double> CpuShares(std::vector<Call>& calls, size_t first, double window) {
  std::vector<Call*> all;
  for (Call& c : calls) all.push_back(&c);
  DrainFor(all, 1.0);  // start-up settles
  std::vector<double> before;
  for (size_t i = first; i < calls.size(); ++i) before.push_back(CpuSeconds(calls[i].Pid));
  Clock::time_point t0 = Clock::now();
  DrainFor(all, window);
  double elapsed = Seconds(Clock::now() - t0);
  std::vector<double> used;
  for (size_t i = first; i < calls.size(); ++i) used.push_back((CpuSeconds(calls[i].Pid) - before[i - first]) / elapsed);
  return used;
}

IdleFigures MeasureIdle(const Layout& l, double window, int many) {
  const Settings headless = {"SLX_CONSOLE=none"};
  const Settings spin = {"SLX_CONSOLE=none", "SLX_IDLE=spin"};
  // The windows run side by side where there are cores to spare for the two spinning calls;
  // on a small machine the many waiting calls get a window of their own.
  const bool together = sysconf(_SC_NPROCESSORS_ONLN) >= 8;
  std::vector<Call> calls;
  calls.reserve(size_t(many) + 4);
  calls.push_back(StartRemote(l.RemoteDir, headless));
  calls.push_back(StartRemote(l.RemoteDir, spin));
  calls.push_back(StartLocal(l.LocalDir, {}));
  calls.push_back(StartLocal(l.LocalDir, {"SLX_IDLE=spin"}));
  calls.push_back(StartRemote(l.RemoteDir, {"SLX_CONSOLE=none", "SLX_COM1=fd:3,utf8"}));
  calls.push_back(StartRemote(l.RemoteDir, {"SLX_CONSOLE=none", "SLX_CONSOLES=" + l.Root + "/consoles", "SLX_NODE=1"}));
  const size_t own = calls.size();  // the calls measured one by one; the many come after them
  auto startMany = [&] {
    for (int i = 0; i < many; ++i) {
      calls.push_back(StartRemote(l.RemoteDir, headless));
      if (calls.size() % 50 == 0) AtMenu(calls.back());  // start-ups do not pile up
    }
  };
  if (together) startMany();
  for (Call& c : calls) {
    c.Mark = 0;  // some were waited for already
    AtMenu(c);
  }
  std::vector<double> used = CpuShares(calls, 0, window);
  for (size_t i = 0; i < own; ++i) Stop(calls[i]);
  if (!together) {
    startMany();
    for (size_t i = own; i < calls.size(); ++i) {
      calls[i].Mark = 0;
      AtMenu(calls[i]);
    }
    std::vector<double> more = CpuShares(calls, own, window);
    used.insert(used.end(), more.begin(), more.end());
  }

  IdleFigures f;
  f.Remote = used[0];
  f.RemoteSpin = used[1];
  f.Local = used[2];
  f.LocalSpin = used[3];
  f.RemoteUtf8 = used[4];
  f.RemotePublished = used[5];
  for (size_t i = own; i < used.size(); ++i) f.Many += used[i];
  f.Calls = many;

  // Each waiting call still answers at once: a digit typed at the menu comes back as its echo.
  std::vector<Call*> waiting;
  for (size_t i = own; i < calls.size(); ++i) waiting.push_back(&calls[i]);
  for (Call* c : waiting) {
    ReadAvailable(*c);
    c->Mark = c->Output.size();
    Clock::time_point sent = Clock::now(), seen;
    Send(*c, "1");
    Expect(WaitFor(*c, "1", 5, &seen), "a waiting call did not answer its key");
    f.AnswerMs.push_back(Millis(seen - sent));
    DrainFor(waiting, 0.002);  // the next key meets calls that wait again
  }
  for (size_t i = own; i < calls.size(); ++i) Stop(calls[i]);
  return f;
}

void ReportIdle(const IdleFigures& f) {
  auto pct = [](double share) { return Format("%.3f %% of a core", share * 100); };
  auto row = [&](const char* what, double idle, double spin) {
    double less = idle > 0 ? spin / idle : 0;
    Row(what, pct(idle), "SLX_IDLE=spin: " + pct(spin), Format("%.0f× less", less),
        "< 0.5 %, ≥ 200× less than spinning", idle < 0.005 && less >= 200);
  };
  row("CPU of a remote call waiting at the grid menu", f.Remote, f.RemoteSpin);
  row("CPU of a local call waiting at the grid menu (pty)", f.Local, f.LocalSpin);
  double more = f.Remote > 0 ? f.RemoteUtf8 / f.Remote : 0;
  Row("CPU of a remote call waiting at the grid menu through ,utf8", pct(f.RemoteUtf8), "without ,utf8: " + pct(f.Remote),
      Format("%.2f×", more), "within 1.1×", f.RemoteUtf8 > 0 && more <= 1.1);
  double published = f.Remote > 0 ? f.RemotePublished / f.Remote : 0;
  Row("CPU of a remote call waiting at the grid menu, its console published, nobody watching", pct(f.RemotePublished),
      "unpublished: " + pct(f.Remote), Format("%.2f×", published), "within 1.1×",
      f.RemotePublished > 0 && published <= 1.1);
  Row(std::to_string(f.Calls) + " remote calls waiting at once, headless (socket pairs)", pct(f.Many) + " together",
      "one call: " + pct(f.Remote), Format("%.0f× one call", f.Remote > 0 ? f.Many / f.Remote : 0),
      "< 20 % together", f.Many < 0.20);
  double worst = f.AnswerMs.empty() ? 0 : *std::max_element(f.AnswerMs.begin(), f.AnswerMs.end());
  Row("each of them answering a key (slowest; median)",
      Format("%.2f ms", worst) + Format("; %.2f ms", Percentile(f.AnswerMs, 50)), "—", "—", "< 5 ms each",
      !f.AnswerMs.empty() && worst < 5);
}

// --- An attached console ------------------------------------------------------------------

void ReportWatched(const WatchFigures& f) {
  double slowest = f.ConsoleMs.empty() ? 0 : *std::max_element(f.ConsoleMs.begin(), f.ConsoleMs.end());
  double median = Percentile(f.ConsoleMs, 50), caller = Percentile(f.CallerMs, 50);
  Row("a caller's key at the menu to its echo on an attached console, " + std::to_string(f.ConsoleMs.size()) +
          " keys (slowest; median)",
      Format("%.2f ms", slowest) + Format("; %.2f ms", median), "the echo at the caller: median " + Format("%.2f ms", caller),
      Format("%.1f× (median)", caller > 0 ? median / caller : 0), "slowest < 50 ms", !f.ConsoleMs.empty() && slowest < 50);
}

// --- Key to redraw -------------------------------------------------------------------------

// A plain echo over a TCP pair: our end, the echo process's pid.
Call EchoCall() {
  int ours, theirs;
  TcpPair(ours, theirs);
  pid_t pid = fork();
  if (pid == 0) {
    close(ours);
    char buf[256];
    for (;;) {
      ssize_t n = read(theirs, buf, sizeof buf);
      if (n <= 0) _exit(0);
      if (write(theirs, buf, size_t(n)) != n) _exit(1);
    }
  }
  Remember(pid);
  close(theirs);
  Call c;
  c.Pid = pid;
  c.Fd = ours;
  return c;
}

// The program at grid 1 with block L taken, over TCP loopback, waiting for an arrow key.
Call DoorAtBlock(const Layout& l) {
  int ours, theirs;
  TcpPair(ours, theirs);
  Call c = StartRemote(l.RemoteDir, {"SLX_CONSOLE=none"}, theirs);
  c.Fd = ours;
  AtMenu(c);
  Send(c, "1\r");
  Expect(WaitFor(c, "Press the LETTER", 10), "the grid never came");
  Send(c, "L");
  Expect(WaitFor(c, "Moving Block L", 10) && WaitFor(c, "Your Command : ", 10), "the block was not taken");
  return c;
}

std::vector<double> ArrowKeys(const Layout& l, int keys) {
  Call c = DoorAtBlock(l);
  std::vector<double> ms;
  for (int i = 0; i < keys + 20; ++i) {
    ReadAvailable(c);
    c.Mark = c.Output.size();
    Clock::time_point sent = Clock::now(), seen;
    Send(c, i % 2 == 0 ? "\x1b[C" : "\x1b[D");
    Expect(WaitFor(c, "Your Command : ", 5, &seen), "no redraw after an arrow key");
    if (i >= 20) ms.push_back(Millis(seen - sent));  // the first few warm up
  }
  Stop(c);
  return ms;
}

// The same round trips through a process that writes back what it reads.
std::vector<double> PlainEcho(int keys) {
  Call c = EchoCall();
  std::vector<double> ms;
  for (int i = 0; i < keys + 20; ++i) {
    c.Mark = c.Output.size();
    Clock::time_point sent = Clock::now(), seen;
    Send(c, "\x1b[C");
    Expect(WaitFor(c, "\x1b[C", 5, &seen), "no echo");
    if (i >= 20) ms.push_back(Millis(seen - sent));
  }
  Stop(c);
  return ms;
}

void ReportKeys(const std::vector<double>& door, const std::vector<double>& echo) {
  double m = Percentile(door, 50), e = Percentile(echo, 50);
  Row("a caller's arrow key to the block's redraw at the caller, TCP loopback, median of " +
          std::to_string(door.size()),
      Format("%.3f ms", m), Format("plain echo: %.3f ms", e), Format("%.1f×", e > 0 ? m / e : 0), "< 1 ms", m < 1);
  double m99 = Percentile(door, 99), e99 = Percentile(echo, 99);
  Row("the same, 99th percentile", Format("%.3f ms", m99), Format("plain echo: %.3f ms", e99),
      Format("%.1f×", e99 > 0 ? m99 / e99 : 0), "< 5 ms", m99 < 5);
}

// --- Keys after pauses -----------------------------------------------------------------------

// A caller who types now and then: each key after a random pause, timed from the key to its
// answer at the caller. A program that sleeps while it waits must wake for the key at once,
// however long it has slept.
struct PacedLine {
  Call C;
  bool Door = false;                  // the program at its grid (else a plain echo)
  int Sent = 0;
  bool Awaiting = false;
  Clock::time_point SentAt{}, NextAt{};
};

constexpr int PausedKeyCalls = 25;  // programs at once, and as many echoes beside them
constexpr int PauseMaxMs = 250;

struct PausedKeys {
  std::vector<double> Door, Echo;  // ms from each key to its answer
};

PausedKeys KeysAfterPauses(const Layout& l, int keys) {
  const int perLine = std::max(1, (keys + PausedKeyCalls - 1) / PausedKeyCalls);
  std::vector<PacedLine> lines;
  for (int i = 0; i < PausedKeyCalls; ++i) {
    lines.push_back({DoorAtBlock(l), true});
    lines.push_back({EchoCall(), false});
  }
  std::mt19937 random(20261222);
  auto pause = [&] { return std::chrono::milliseconds(random() % (PauseMaxMs + 1)); };
  for (PacedLine& p : lines) p.NextAt = Clock::now() + pause();
  PausedKeys k;
  std::vector<pollfd> fds(lines.size());
  for (;;) {
    Clock::time_point now = Clock::now(), next = now + std::chrono::seconds(1);
    bool running = false;
    for (PacedLine& p : lines) {
      if (p.Awaiting) {
        Expect(now - p.SentAt < std::chrono::seconds(5), p.Door ? "no redraw after an arrow key" : "no echo");
        running = true;
        continue;
      }
      if (p.Sent == perLine) continue;
      running = true;
      if (now < p.NextAt) {
        next = std::min(next, p.NextAt);
        continue;
      }
      p.C.Mark = p.C.Output.size();
      p.SentAt = Clock::now();
      Send(p.C, p.Sent % 2 == 0 ? "\x1b[C" : "\x1b[D");
      p.Awaiting = true;
      ++p.Sent;
    }
    if (!running) break;
    for (size_t i = 0; i < lines.size(); ++i) fds[i] = {lines[i].Awaiting ? lines[i].C.Fd : -1, POLLIN, 0};
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count());
    if (poll(fds.data(), fds.size(), std::max(ms, 0)) <= 0) continue;
    Clock::time_point seen = Clock::now();
    for (size_t i = 0; i < lines.size(); ++i) {
      PacedLine& p = lines[i];
      if (!fds[i].revents) continue;
      Expect(ReadAvailable(p.C), "a line ended during the keys");
      const std::string answer = p.Door ? "Your Command : " : (p.Sent % 2 == 1 ? "\x1b[C" : "\x1b[D");
      size_t at = p.C.Output.find(answer, p.C.Mark);
      if (at == std::string::npos) continue;
      (p.Door ? k.Door : k.Echo).push_back(Millis(seen - p.SentAt));
      p.Awaiting = false;
      p.NextAt = seen + pause();
      p.C.Output.erase(0, at + answer.size());  // only what comes next is looked at
      p.C.Mark = 0;
    }
  }
  for (PacedLine& p : lines) Stop(p.C);
  return k;
}

void ReportPausedKeys(const PausedKeys& k) {
  auto slowest = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
  double worst = slowest(k.Door);
  auto figures = [](double most, const std::vector<double>& v) {
    return Format("slowest %.2f ms", most) + Format(", median %.3f ms", Percentile(v, 50)) +
           Format(", p99 %.3f ms", Percentile(v, 99));
  };
  Row("a caller's arrow key after a random pause of 0-" + std::to_string(PauseMaxMs) + " ms to the redraw, TCP loopback, " +
          std::to_string(k.Door.size()) + " keys over " + std::to_string(PausedKeyCalls) + " calls at once",
      figures(worst, k.Door), "plain echo paced alike: " + figures(slowest(k.Echo), k.Echo),
      Format("%.1f× (slowest)", slowest(k.Echo) > 0 ? worst / slowest(k.Echo) : 0), "slowest < 5 ms",
      !k.Door.empty() && worst < 5);
}

// --- Output through the whole path ---------------------------------------------------------

struct Throughput {
  double Bytes = 0, Seconds = 0;
  double Cpu = 0;  // seconds of the program's processor time for it
  std::string Output;
};

// Full repaints of the board (R) and the help pages (?, four pauses) typed ahead in one go; the
// grid is left (X) and the time runs until the grid menu is back at the caller.
Throughput Repaints(const Layout& l, int rounds, const Settings& settings = {"SLX_CONSOLE=none"}) {
  Call c = StartRemote(l.RemoteDir, settings);
  AtMenu(c);
  Send(c, "1\r");
  Expect(WaitFor(c, "Press the LETTER", 10), "the grid never came");
  std::vector<Call*> one{&c};
  DrainFor(one, 0.2);
  std::string keys;
  for (int i = 0; i < rounds; ++i) keys += i % 4 == 3 ? "?    " : "R";
  keys += "X";
  c.Output.clear();
  c.Mark = 0;
  double cpu0 = CpuSeconds(c.Pid);
  Clock::time_point t0 = Clock::now(), seen;
  Send(c, keys);
  Expect(WaitFor(c, "Choice,", 60, &seen), "the menu did not come back after the repaints");
  Throughput t;
  t.Cpu = CpuSeconds(c.Pid) - cpu0;
  t.Seconds = Seconds(seen - t0);
  t.Bytes = double(c.Mark);
  t.Output = c.Output.substr(0, c.Mark);
  Stop(c);
  return t;
}

// The same bytes written by another process in 4 KiB blocks into a socket pair.
double PlainWrite(const std::string& bytes) {
  int fds[2];
  Expect(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    char go;
    if (read(fds[1], &go, 1) != 1) _exit(1);
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = write(fds[1], bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
      if (n <= 0) _exit(1);
      at += size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  Call c;
  c.Pid = pid;
  c.Fd = fds[0];
  Clock::time_point t0 = Clock::now();
  Send(c, "g");
  std::string tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 64));
  while (c.Output.size() < bytes.size()) {
    pollfd p{c.Fd, POLLIN, 0};
    poll(&p, 1, 1000);
    if (!ReadAvailable(c)) break;
  }
  double s = Seconds(Clock::now() - t0);
  Expect(c.Output.size() == bytes.size(), "the plain write lost bytes");
  Stop(c);
  return s;
}

// The same output through the code page layer: the program's processor time for it against
// the time without it.
void ReportUtf8Throughput(const Throughput& plain, const Throughput& utf8) {
  double ratio = utf8.Cpu / plain.Cpu;
  Row("the same output through ,utf8 (" + Format("%.1f MB", utf8.Bytes / 1e6) + " of UTF-8), processor time",
      Format("%.0f ms", utf8.Cpu * 1e3) + Format(" (%.1f MB/s of the door's bytes)", plain.Bytes / utf8.Seconds / 1e6),
      "without ,utf8: " + Format("%.0f ms", plain.Cpu * 1e3), Format("%.2f×", ratio), "within 1.2×",
      ratio <= 1.2);
}

void ReportThroughput(const Throughput& t, double plainSeconds) {
  double ours = t.Bytes / t.Seconds / 1e6, plain = t.Bytes / plainSeconds / 1e6;
  double slower = plain / ours;
  Row("output through the whole path into a socket (full repaints, help pages; " + Format("%.1f MB)", t.Bytes / 1e6),
      Format("%.1f MB/s", ours), Format("write() in 4 KiB blocks: %.0f MB/s", plain), Format("%.1f× slower", slower),
      "> 10 MB/s, within 20×", ours > 10 && slower <= 20);
}

// --- Start-up ------------------------------------------------------------------------------

// From the fork to the grid menu on the local screen.
std::vector<double> LocalStarts(const Layout& l, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now(), seen;
    Call c = StartLocal(l.LocalDir, {});
    Expect(WaitFor(c, "Choice,", 10, &seen), "the local call showed no menu");
    ms.push_back(Millis(seen - t0));
    Stop(c);
  }
  return ms;
}

// From the fork to the end of an empty program, at a pty the same way.
std::vector<double> EmptyStarts(int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now();
    Call c = StartAtPty(EmptyProgram(), "/", {});
    int status;
    waitpid(c.Pid, &status, 0);
    Forget(c.Pid);
    ms.push_back(Millis(Clock::now() - t0));
    c.Pid = -1;
    Stop(c);
  }
  return ms;
}

void ReportStarts(const std::vector<double>& door, const std::vector<double>& empty) {
  double m = Percentile(door, 50), e = Percentile(empty, 50);
  Row("start of a local call to the grid menu on the screen (median of " + std::to_string(door.size()) + ")",
      Format("%.1f ms", m), Format("empty C++ program: %.1f ms", e), Format("%.1f×", e > 0 ? m / e : 0), "< 20 ms",
      m < 20);
}

// --- Memory --------------------------------------------------------------------------------

// A whole remote call under /usr/bin/time -v: the menu, a grid, help, a repaint, moves, the end.
double WholeCallPeakKiB(const Layout& l) {
  std::string report = l.Root + "/time.txt";
  Call c = StartRemote(l.RemoteDir, {"SLX_CONSOLE=none"}, -1, report);
  AtMenu(c);
  Send(c, "1\r");
  Expect(WaitFor(c, "Press the LETTER", 10), "the grid never came");
  Send(c, "?    ");
  Expect(WaitFor(c, "Press the LETTER", 10), "help never ended");
  Send(c, "RL\x1b[C\x1b[D\r");
  Expect(WaitFor(c, "Press the LETTER", 10), "the moves never ended");
  Send(c, "X");
  AtMenu(c);
  Send(c, "0\r");
  int status = 0;
  for (int i = 0; i < 10000 && waitpid(c.Pid, &status, WNOHANG) != c.Pid; ++i) {
    ReadAvailable(c);
    usleep(1000);
  }
  Forget(c.Pid);
  close(c.Fd);
  return PeakResidentKiB(report);
}

void ReportMemory(double kib) {
  Row("peak resident memory of a whole remote call (/usr/bin/time -v)", Format("%.1f MiB", kib / 1024), "—", "—",
      "< 8 MiB", kib < 8 * 1024);
}

void ReportFlood(const Flood& f, double wholeCallKiB) {
  Row("peak resident memory of a call whose telnet peer floods option requests and never reads (" +
          Format("%.0f MB sent; the call ended ", double(f.Sent) / 1e6) + Format("%.1f s after the flood began)", f.EndedAfter),
      Format("%.1f MiB", f.PeakKiB / 1024), Format("a whole remote call: %.1f MiB", wholeCallKiB / 1024),
      Format("%.2f×", wholeCallKiB > 0 ? f.PeakKiB / wholeCallKiB : 0), "< 8 MiB", f.PeakKiB < 8 * 1024);
}

}  // namespace

const char* const Usage =
    "usage: bench_process [--window S] [--calls N] [--keys K] [--paused-keys P] [--only NAME]\n"
    "  Whole-process figures of build/slx as Markdown table rows, each beside its reference.\n"
    "  --window S       seconds of each CPU window while calls wait (30)\n"
    "  --calls N        remote calls waiting at once (200)\n"
    "  --keys K         arrow keys timed back to back (1000)\n"
    "  --paused-keys P  arrow keys timed after random pauses of 0-250 ms (10000)\n"
    "  --only NAME      only the measurements whose name starts with NAME: CPU, arrow, keys,\n"
    "                   output, start, peak\n";

// The value of an option: a number within its range, or a name.
bool OptionValue(const std::string& option, const char* text, double low, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  if (end != text && *end == 0 && value >= low) return true;
  std::fprintf(stderr, "bench_process: %s needs a number of at least %g, not \"%s\"\n%s", option.c_str(), low, text, Usage);
  return false;
}

int main(int argc, char** argv) {
  double window = 30, many = 200, keys = 1000, pausedKeys = 10000;
  std::string only;  // --only "output": just the measurements whose name starts so
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    bool known = a == "--window" || a == "--calls" || a == "--keys" || a == "--paused-keys" || a == "--only";
    if (!known || i + 1 == argc) {
      std::fprintf(stderr, known ? "bench_process: %s needs a value\n%s" : "bench_process: unknown option %s\n%s", a.c_str(), Usage);
      return 2;
    }
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--window") ok = OptionValue(a, v, 0.1, window);
    else if (a == "--calls") ok = OptionValue(a, v, 1, many);
    else if (a == "--keys") ok = OptionValue(a, v, 1, keys);
    else if (a == "--paused-keys") ok = OptionValue(a, v, 1, pausedKeys);
    else only = v;
    if (!ok) return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;  // a socket pair and a pty for every call
    setrlimit(RLIMIT_NOFILE, &files);
  }
  Layout l = MakeLayout(Program());
  int failed = 0;
  auto run = [&](const char* what, auto body) {
    if (std::string_view(what).substr(0, only.size()) != only) return;
    try {
      body();
    } catch (const std::exception& e) {
      Note(std::string(what) + ": " + e.what());
      StopAll();
      Row(what, "failed: " + std::string(e.what()), "—", "—", "—", false);
      ++failed;
    }
  };
  run("CPU while waiting", [&] { ReportIdle(MeasureIdle(l, window, int(many))); });
  run("key on an attached console", [&] { ReportWatched(KeysWatched(l, 200)); });
  run("arrow key to redraw", [&] { ReportKeys(ArrowKeys(l, int(keys)), PlainEcho(int(keys))); });
  run("keys after random pauses", [&] { ReportPausedKeys(KeysAfterPauses(l, int(pausedKeys))); });
  run("output through the whole path", [&] {
    Throughput t = Repaints(l, 400);
    ReportThroughput(t, PlainWrite(t.Output));
    // Runs with and without ,utf8 in turn, the least processor time of each: on a shared
    // machine single runs differ by more than the difference looked for.
    Throughput plain = t, utf8;
    for (int i = 0; i < 5; ++i) {
      if (i > 0) {
        Throughput again = Repaints(l, 400);
        if (again.Cpu < plain.Cpu) plain = again;
      }
      Throughput u = Repaints(l, 400, {"SLX_CONSOLE=none", "SLX_COM1=fd:3,utf8"});
      if (i == 0 || u.Cpu < utf8.Cpu) utf8 = u;
    }
    ReportUtf8Throughput(plain, utf8);
  });
  run("start of a local call", [&] { ReportStarts(LocalStarts(l, 20), EmptyStarts(20)); });
  double wholeCallKiB = 0;
  run("peak resident memory", [&] { ReportMemory(wholeCallKiB = WholeCallPeakKiB(l)); });
  run("peak resident memory of a flooded call", [&] { ReportFlood(FloodingPeer(l, 120), wholeCallKiB); });
  RemoveLayout(l);
  return failed ? 1 : 0;
}
