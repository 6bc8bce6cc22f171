// bench_process [--window S] [--calls N] [--keys K] [--paused-keys P] [--only NAME] [--program P]:
// whole-process figures of the built program, each beside its reference measured in the same
// run and claimed as a ratio to it, printed as rows of one Markdown table (figure, measured,
// reference, ratio, goal, met):
//  - the wake-ups a second of a call waiting at the grid menu and in a grid (its poll() returns
//    under strace) against the changes a second of the clocks it shows;
//  - CPU of a call waiting at the grid menu, remote and local, over S seconds (30), against the
//    same call with SLX_IDLE=spin; N remote calls (1000) waiting at once, headless, against the
//    spinning call beside them (one core), and each of them answering a key against a plain
//    echo's answer after it;
//  - a caller's arrow key to the block's redraw back at the caller over TCP loopback, median
//    and 99th percentile of K keys (1000), each key followed by one to a plain echo;
//  - the same for P keys (10000) each after a random pause of 0-250 ms, spread over calls
//    running at once, against plain echoes paced alike beside them: the 99th percentile is the
//    claim, the slowest of each is shown beside it;
//  - output through the whole path into a socket (full repaints and help pages) against
//    write() of the same bytes in 4 KiB blocks, in turn, and the same output through ",utf8"
//    against it;
//  - a remote call waiting at the menu through ",utf8" against one without, and one whose
//    console is published (SLX_CONSOLES) and unwatched against one without;
//  - a caller's key at the menu to its echo at an attached console, against the echo at the
//    caller;
//  - the start of a local call to the grid menu on its screen against a C program writing the
//    same bytes, in turn;
//  - the peak resident memory of a whole remote call (/usr/bin/time -v), shown, and of a call
//    whose telnet peer floods option requests without reading until the program ends the call,
//    against it.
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
#include <filesystem>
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

// The program measured: build/slx, or the one --program names (to set one build beside another).
std::string ProgramPath = std::string(SLX_BUILD_DIR) + "/slx";
std::string Program() { return ProgramPath; }
// The start-up's reference: a C program that writes what the call wrote to its screen.
std::string ScreenWriter() { return std::string(SLX_BUILD_DIR) + "/bench_screen_writer"; }

std::string Format(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

void Print(const std::string& figure, const std::string& measured, const std::string& reference,
           const std::string& ratio, const std::string& goal, const char* met) {
  std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), reference.c_str(), ratio.c_str(),
              goal.c_str(), met);
  std::fflush(stdout);
}
// A figure with its claim: the ratio to its reference, met or not.
void Row(const std::string& figure, const std::string& measured, const std::string& reference,
         const std::string& ratio, const std::string& goal, bool met) {
  Print(figure, measured, reference, ratio, goal, met ? "yes" : "**no**");
}
// A figure shown for what it is, with no claim (an absolute one holds only on its machine).
void Shown(const std::string& figure, const std::string& measured) { Print(figure, measured, "—", "—", "—", "—"); }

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

// --- The plain echo, the keys' reference ------------------------------------------------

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

// One key's round trip through the plain echo, in ms.
double EchoRoundTrip(Call& echo, const std::string& key) {
  echo.Mark = echo.Output.size();
  Clock::time_point sent = Clock::now(), seen;
  Send(echo, key);
  Expect(WaitFor(echo, key, 5, &seen), "no echo");
  return Millis(seen - sent);
}

// --- CPU while waiting ---------------------------------------------------------------------

struct IdleFigures {
  double Remote = 0, RemoteSpin = 0, Local = 0, LocalSpin = 0;  // share of one core
  double RemoteGroup = 0;  // the plain calls started in turn with the ,utf8 and published ones
  double RemoteUtf8 = 0;                                         // the remote call through ,utf8
  double RemotePublished = 0;  // the remote call with its console published, nobody watching
  double Many = 0;                                              // all calls together
  int Calls = 0;
  std::vector<double> AnswerMs, EchoMs;  // each of the many: a key to its echo; a plain echo's beside
  double MenuWakes = 0, GridWakes = 0;   // wake-ups a second at the menu and in a grid
};

// A call whose program runs under strace, each poll() it makes written with its time of day.
Call StartTraced(const Layout& l, const std::string& trace) {
  return StartRemote(l.RemoteDir, {"SLX_CONSOLE=none"}, -1,
                     {"/usr/bin/strace", "-qq", "-ttt", "-e", "trace=poll", "-o", trace});
}

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The poll() calls a trace holds that returned between two times of day: each is one wake-up.
double PollsBetween(const std::string& trace, double from, double to) {
  std::ifstream in(trace);
  std::string line;
  double polls = 0;
  while (std::getline(in, line)) {
    double at = std::strtod(line.c_str(), nullptr);
    if (at >= from && at < to && line.find(" poll(") != std::string::npos) ++polls;
  }
  return polls;
}

// Each call's share of one core over the window, every call drained meanwhile; the window's
// times of day, for the traced calls' wake-ups.
std::vector<double> CpuShares(std::vector<Call>& calls, size_t first, double window, double* from = nullptr,
                              double* to = nullptr) {
  std::vector<Call*> all;
  for (Call& c : calls) all.push_back(&c);
  DrainFor(all, 1.0);  // start-up settles
  std::vector<double> before;
  for (size_t i = first; i < calls.size(); ++i) before.push_back(CpuSeconds(calls[i].Pid));
  Clock::time_point t0 = Clock::now();
  if (from) *from = WallSeconds();
  DrainFor(all, window);
  if (to) *to = WallSeconds();
  double elapsed = Seconds(Clock::now() - t0);
  std::vector<double> used;
  for (size_t i = first; i < calls.size(); ++i) used.push_back((CpuSeconds(calls[i].Pid) - before[i - first]) / elapsed);
  return used;
}

constexpr int Group = 20;

IdleFigures MeasureIdle(const Layout& l, double window, int many) {
  const Settings headless = {"SLX_CONSOLE=none"};
  const Settings spin = {"SLX_CONSOLE=none", "SLX_IDLE=spin"};
  // The windows run side by side where there are cores to spare for the two spinning calls;
  // on a small machine the many waiting calls get a window of their own.
  const bool together = sysconf(_SC_NPROCESSORS_ONLN) >= 8;
  std::vector<Call> calls;
  calls.reserve(size_t(many) + 5 + 3 * Group);
  calls.push_back(StartRemote(l.RemoteDir, spin));
  calls.push_back(StartLocal(l.LocalDir, {}));
  calls.push_back(StartLocal(l.LocalDir, {"SLX_IDLE=spin"}));
  // A waiting call takes so little that one call's share is mostly the machine's noise: the
  // kinds set against each other are groups started in turn, each call's share their mean.
  for (int i = 0; i < Group; ++i) {
    calls.push_back(StartRemote(l.RemoteDir, headless));
    calls.push_back(StartRemote(l.RemoteDir, {"SLX_CONSOLE=none", "SLX_COM1=fd:3,utf8"}));
    calls.push_back(StartRemote(l.RemoteDir, {"SLX_CONSOLE=none", "SLX_CONSOLES=" + l.Root + "/consoles",
                                              "SLX_NODE=" + std::to_string(i + 1)}));
  }
  // Two calls under strace, one at the menu and one at a grid's letter prompt: their wake-ups.
  const std::string menuTrace = l.Root + "/menu.trace", gridTrace = l.Root + "/grid.trace";
  calls.push_back(StartTraced(l, menuTrace));
  calls.push_back(StartTraced(l, gridTrace));
  AtMenu(calls.back());
  Send(calls.back(), "1\r");
  Expect(WaitFor(calls.back(), "Press the LETTER", 10), "the grid never came");
  const size_t own = calls.size();  // the calls measured one by one; the many come after them
  auto startMany = [&] {
    for (int i = 0; i < many; ++i) {
      calls.push_back(StartRemote(l.RemoteDir, headless));
      if (calls.size() % 50 == 0) AtMenu(calls.back());  // start-ups do not pile up
    }
  };
  if (together) startMany();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (i == own - 1) continue;  // in its grid already
    calls[i].Mark = 0;  // some were waited for already
    AtMenu(calls[i]);
  }
  double from = 0, to = 0;
  std::vector<double> used = CpuShares(calls, 0, window, &from, &to);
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
  auto mean = [&](size_t kind) {  // of the groups' calls: 0 plain, 1 through ,utf8, 2 published
    double sum = 0;
    for (int i = 0; i < Group; ++i) sum += used[3 + 3 * size_t(i) + kind];
    return sum / Group;
  };
  f.RemoteSpin = used[0];
  f.Local = used[1];
  f.LocalSpin = used[2];
  f.RemoteGroup = mean(0);
  f.RemoteUtf8 = mean(1);
  f.RemotePublished = mean(2);
  f.MenuWakes = PollsBetween(menuTrace, from, to) / (to - from);
  f.GridWakes = PollsBetween(gridTrace, from, to) / (to - from);
  for (size_t i = own; i < used.size(); ++i) f.Many += used[i];
  f.Calls = many;
  f.Remote = f.Many / many;  // the plain headless calls, each

  // Each waiting call still answers at once: a digit typed at the menu comes back as its echo,
  // timed beside a plain echo's answer to the same key.
  std::vector<Call*> waiting;
  for (size_t i = own; i < calls.size(); ++i) waiting.push_back(&calls[i]);
  Call echo = EchoCall();
  for (Call* c : waiting) {
    ReadAvailable(*c);
    c->Mark = c->Output.size();
    Clock::time_point sent = Clock::now(), seen;
    Send(*c, "1");
    Expect(WaitFor(*c, "1", 5, &seen), "a waiting call did not answer its key");
    f.AnswerMs.push_back(Millis(seen - sent));
    f.EchoMs.push_back(EchoRoundTrip(echo, "1"));
    DrainFor(waiting, 0.002);  // the next key meets calls that wait again
  }
  Stop(echo);
  for (size_t i = own; i < calls.size(); ++i) Stop(calls[i]);
  return f;
}

void ReportIdle(const IdleFigures& f) {
  auto pct = [](double share) { return Format("%.3f %% of a core", share * 100); };
  auto wakes = [&](const std::string& where, double perSecond, int clocks) {
    Row("wake-ups of a remote call waiting " + where + " (poll() returns under strace)", Format("%.2f a second", perSecond),
        "the clocks it shows change " + std::to_string(clocks) + (clocks == 1 ? " time" : " times") + " a second",
        Format("%.2f×", perSecond / clocks), "≤ 2 a second", perSecond <= 2);
  };
  wakes("at the grid menu", f.MenuWakes, 1);
  wakes("in a grid (its seconds and the status clock)", f.GridWakes, 2);
  auto row = [&](const std::string& what, double idle, double spin) {
    double less = idle > 0 ? spin / idle : 0;
    Row(what, pct(idle), "SLX_IDLE=spin: " + pct(spin), Format("%.0f× less", less), "≥ 200× less than spinning",
        less >= 200);
  };
  row("CPU of a remote call waiting at the grid menu (the mean of the " + std::to_string(f.Calls) + " below)", f.Remote,
      f.RemoteSpin);
  row("CPU of a local call waiting at the grid menu (pty)", f.Local, f.LocalSpin);
  double more = f.RemoteGroup > 0 ? f.RemoteUtf8 / f.RemoteGroup : 0;
  Row("CPU of a remote call waiting at the grid menu through ,utf8 (the mean of " + std::to_string(Group) + ")",
      pct(f.RemoteUtf8), "without ,utf8, started in turn with them: " + pct(f.RemoteGroup),
      Format("%.2f×", more), "within 1.1×", f.RemoteUtf8 > 0 && more <= 1.1);
  double published = f.RemoteGroup > 0 ? f.RemotePublished / f.RemoteGroup : 0;
  Row("CPU of a remote call waiting at the grid menu, its console published, nobody watching (the mean of " +
          std::to_string(Group) + ")",
      pct(f.RemotePublished),
      "unpublished, started in turn with them: " + pct(f.RemoteGroup), Format("%.2f×", published), "within 1.1×",
      f.RemotePublished > 0 && published <= 1.1);
  // One core is what a spinning call takes of it in the same window.
  double share = f.RemoteSpin > 0 ? f.Many / f.RemoteSpin : 0;
  Row(std::to_string(f.Calls) + " remote calls waiting at once, headless (socket pairs)", pct(f.Many) + " together",
      "a spinning call beside them: " + pct(f.RemoteSpin), Format("%.3f of one core", share), "< 0.05 of one core",
      f.RemoteSpin > 0 && share < 0.05);
  double median = Percentile(f.AnswerMs, 50), echo = Percentile(f.EchoMs, 50);
  double worst = f.AnswerMs.empty() ? 0 : *std::max_element(f.AnswerMs.begin(), f.AnswerMs.end());
  double echoWorst = f.EchoMs.empty() ? 0 : *std::max_element(f.EchoMs.begin(), f.EchoMs.end());
  Row("each of them answering a key (median; slowest)", Format("%.3f ms", median) + Format("; %.2f ms", worst),
      "a plain echo after each: " + Format("%.3f ms", echo) + Format("; %.2f ms", echoWorst),
      Format("%.1f× (median)", echo > 0 ? median / echo : 0), "within 10× (median)", echo > 0 && median <= 10 * echo);
}

// --- An attached console ------------------------------------------------------------------

void ReportWatched(const WatchFigures& f) {
  double slowest = f.ConsoleMs.empty() ? 0 : *std::max_element(f.ConsoleMs.begin(), f.ConsoleMs.end());
  double median = Percentile(f.ConsoleMs, 50), caller = Percentile(f.CallerMs, 50);
  Row("a caller's key at the menu to its echo on an attached console, " + std::to_string(f.ConsoleMs.size()) +
          " keys (slowest; median)",
      Format("%.2f ms", slowest) + Format("; %.2f ms", median), "the echo at the caller: median " + Format("%.2f ms", caller),
      Format("%.1f× (median)", caller > 0 ? median / caller : 0), "within 2× (median)",
      !f.ConsoleMs.empty() && caller > 0 && median <= 2 * caller);
}

// --- Key to redraw -------------------------------------------------------------------------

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

struct KeyTimes {
  std::vector<double> Door, Echo;  // ms from each key to its answer
};

// Arrow keys to the door, each followed by the same bytes to a plain echo over the same kind of
// socket, so that both see the machine as it is at that moment.
KeyTimes ArrowKeys(const Layout& l, int keys) {
  Call c = DoorAtBlock(l);
  Call echo = EchoCall();
  KeyTimes k;
  for (int i = 0; i < keys + 20; ++i) {
    ReadAvailable(c);
    c.Mark = c.Output.size();
    const char* key = i % 2 == 0 ? "\x1b[C" : "\x1b[D";
    Clock::time_point sent = Clock::now(), seen;
    Send(c, key);
    Expect(WaitFor(c, "Your Command : ", 5, &seen), "no redraw after an arrow key");
    double echoMs = EchoRoundTrip(echo, key);
    if (i < 20) continue;  // the first few warm up
    k.Door.push_back(Millis(seen - sent));
    k.Echo.push_back(echoMs);
  }
  Stop(c);
  Stop(echo);
  return k;
}

// The ratios the door's key round trips had to a plain echo's, by this measurement on the machine
// of the table in docs/performance.md, before a waiting call slept to its deadlines (the median's
// and the 90th percentile's): a call that sleeps longer answers its keys as fast, within a
// quarter for the machine's noise.
constexpr double KeyMedianBefore = 1.5, KeyP90Before = 1.4, KeyNoise = 1.25;

void ReportKeys(const KeyTimes& k) {
  double m = Percentile(k.Door, 50), e = Percentile(k.Echo, 50);
  Row("a caller's arrow key to the block's redraw at the caller, TCP loopback, median of " +
          std::to_string(k.Door.size()),
      Format("%.3f ms", m), Format("plain echo, key by key between them: %.3f ms", e), Format("%.1f×", e > 0 ? m / e : 0),
      Format("within %.1f× (", KeyMedianBefore * KeyNoise) + Format("%.1f× before)", KeyMedianBefore),
      e > 0 && m <= KeyMedianBefore * KeyNoise * e);
  // The 90th percentile is the claim: of a thousand keys the 99th is ten keys, as often the
  // machine's as the program's; it is shown beside.
  double m90 = Percentile(k.Door, 90), e90 = Percentile(k.Echo, 90);
  double m99 = Percentile(k.Door, 99), e99 = Percentile(k.Echo, 99);
  Row("the same, 90th percentile (99th)", Format("%.3f ms", m90) + Format(" (%.3f ms)", m99),
      Format("plain echo: %.3f ms", e90) + Format(" (%.3f ms)", e99), Format("%.1f×", e90 > 0 ? m90 / e90 : 0),
      Format("within %.1f× (", KeyP90Before * KeyNoise) + Format("%.1f× before)", KeyP90Before),
      e90 > 0 && m90 <= KeyP90Before * KeyNoise * e90);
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

// The claim is the 99th percentile's: the slowest of so many keys is the machine's noise (another
// process on the core at that moment) as often as the program's, and is shown beside the echo's.
void ReportPausedKeys(const PausedKeys& k) {
  auto slowest = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
  auto figures = [&](const std::vector<double>& v) {
    return Format("p99 %.3f ms", Percentile(v, 99)) + Format(", median %.3f ms", Percentile(v, 50)) +
           Format(", slowest %.2f ms", slowest(v));
  };
  double p99 = Percentile(k.Door, 99), echo99 = Percentile(k.Echo, 99);
  Row("a caller's arrow key after a random pause of 0-" + std::to_string(PauseMaxMs) + " ms to the redraw, TCP loopback, " +
          std::to_string(k.Door.size()) + " keys over " + std::to_string(PausedKeyCalls) + " calls at once",
      figures(k.Door), "plain echo paced alike: " + figures(k.Echo), Format("%.1f× (p99)", echo99 > 0 ? p99 / echo99 : 0),
      "within 2× (p99)", echo99 > 0 && p99 <= 2 * echo99);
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

// The same bytes written by another process in 4 KiB blocks into a socket pair, eight times over
// (a write of a megabyte or two alone is over before the machine's moment is); the seconds for
// one time.
constexpr int PlainWriteTimes = 8;
double PlainWrite(const std::string& once) {
  std::string bytes;
  for (int i = 0; i < PlainWriteTimes; ++i) bytes += once;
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
  return s / PlainWriteTimes;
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

// The same write() repeated until it is stable (its best time has held for three runs), at most
// twenty times: a single run of so short a write is as much the machine's moment as the write.
double StablePlainWrite(const std::string& bytes) {
  double best = PlainWrite(bytes);
  for (int run = 1, held = 0; run < 20 && held < 3; ++run) {
    double s = PlainWrite(bytes);
    if (s < best * 0.98) {
      best = s;
      held = 0;
    } else {
      ++held;
    }
  }
  return best;
}

// The whole path's ratio to write() before the host's and the PC's parts of it were made lighter
// (72× on the machine of the table in docs/performance.md, by the same measurement): the goal is 2.5 times better.
constexpr double OutputRatioBefore = 72, OutputFaster = 2.5;

void ReportThroughput(const Throughput& t, double plainSeconds) {
  double ours = t.Bytes / t.Seconds / 1e6, plain = t.Bytes / plainSeconds / 1e6;
  double slower = plain / ours, goal = OutputRatioBefore / OutputFaster;
  Row("output through the whole path into a socket (full repaints, help pages; " + Format("%.1f MB)", t.Bytes / 1e6),
      Format("%.1f MB/s", ours), Format("write() in 4 KiB blocks, best of its stable runs: %.0f MB/s", plain),
      Format("%.1f× slower", slower), Format("within %.0f× (", goal) + Format("%.0f× before, ", OutputRatioBefore) +
          Format("%.1f× better)", OutputFaster),
      slower <= goal);
}

// --- Start-up ------------------------------------------------------------------------------

struct Starts {
  std::vector<double> Door, Launcher, Reference;  // ms from the fork to the menu on the screen
};

// The launcher beside the program, with a local call's DOOR32.SYS for the bench's caller.
std::string LauncherProgram() { return std::string(SLX_BUILD_DIR) + "/slx-door"; }
std::vector<std::string> PlaceLauncher(const Layout& l) {
  std::string beside = l.LocalDir + "/slx-door";
  std::filesystem::remove(beside);
  std::filesystem::copy_file(LauncherProgram(), beside);
  std::ofstream drop(l.Root + "/door32.sys", std::ios::binary);
  drop << "0\r\n0\r\n38400\r\nBench BBS\r\n1\r\nBench Caller\r\nBench Caller\r\n10\r\n60\r\n1\r\n1\r\n";
  std::string parent = std::filesystem::path(l.LocalDir).parent_path().string();
  return {"--door", parent, l.Root + "/door32.sys"};
}

// From the fork to the grid menu on the local screen, each start followed by one of a C program
// that writes to its screen the bytes the call wrote to it by then (taken from a first start).
Starts LocalStarts(const Layout& l, int runs) {
  Call first = StartLocal(l.LocalDir, {});
  Expect(WaitFor(first, "Choice,", 10), "the local call showed no menu");
  std::string screen = first.Output;
  Stop(first);
  {
    std::ofstream f(l.Root + "/screen.bin", std::ios::binary);
    f.write(screen.data(), std::streamsize(screen.size()));
  }
  const std::vector<std::string> launcherArgs = PlaceLauncher(l);
  Starts s;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now(), seen;
    Call c = StartLocal(l.LocalDir, {});
    Expect(WaitFor(c, "Choice,", 10, &seen), "the local call showed no menu");
    s.Door.push_back(Millis(seen - t0));
    Stop(c);
    t0 = Clock::now();
    Call d = StartAtPty(l.LocalDir + "/slx-door", l.LocalDir, LocalSettings(l.LocalDir, {}), launcherArgs);
    Expect(WaitFor(d, "Choice,", 10, &seen), "the launcher's local call showed no menu");
    s.Launcher.push_back(Millis(seen - t0));
    Stop(d);
    t0 = Clock::now();
    Call w = StartAtPty(ScreenWriter(), l.Root, {});
    Expect(WaitFor(w, "Choice,", 10, &seen), "the screen writer showed no menu");
    s.Reference.push_back(Millis(seen - t0));
    Stop(w);
  }
  return s;
}

void ReportStarts(const Starts& s) {
  double m = Percentile(s.Door, 50), e = Percentile(s.Reference, 50), d = Percentile(s.Launcher, 50);
  Row("start of a local call to the grid menu on the screen (median of " + std::to_string(s.Door.size()) + ")",
      Format("%.2f ms", m), Format("a C program writing the same bytes: %.2f ms", e), Format("%.1f×", e > 0 ? m / e : 0),
      "within 3×", e > 0 && m <= 3 * e);
  // Two programs start one after the other (the launcher becomes slx): shown beside the one.
  Print("the same through slx-door and a DOOR32.SYS (median of " + std::to_string(s.Launcher.size()) + ")",
        Format("%.2f ms", d), Format("slx alone: %.2f ms", m), Format("%.1f× the C program", e > 0 ? d / e : 0), "—", "—");
}

// --- Memory --------------------------------------------------------------------------------

// A whole remote call under /usr/bin/time -v: the menu, a grid, help, a repaint, moves, the end.
double WholeCallPeakKiB(const Layout& l) {
  std::string report = l.Root + "/time.txt";
  Call c = StartRemote(l.RemoteDir, {"SLX_CONSOLE=none"}, -1, TimeReport(report));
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
  Shown("peak resident memory of a whole remote call (/usr/bin/time -v)", Format("%.1f MiB", kib / 1024));
}

void ReportFlood(const Flood& f, double wholeCallKiB) {
  Row("peak resident memory of a call whose telnet peer floods option requests and never reads (" +
          Format("%.0f MB sent; the call ended ", double(f.Sent) / 1e6) + Format("%.1f s after the flood began)", f.EndedAfter),
      Format("%.1f MiB", f.PeakKiB / 1024), Format("a whole remote call: %.1f MiB", wholeCallKiB / 1024),
      Format("%.2f×", wholeCallKiB > 0 ? f.PeakKiB / wholeCallKiB : 0), "within 1.2× (the flood holds no memory)",
      wholeCallKiB > 0 && f.PeakKiB <= 1.2 * wholeCallKiB);
}

}  // namespace

const char* const Usage =
    "usage: bench_process [--window S] [--calls N] [--keys K] [--paused-keys P] [--only NAME]\n"
    "                     [--program PATH]\n"
    "  Whole-process figures of build/slx as Markdown table rows, each beside its reference.\n"
    "  --window S       seconds of each CPU window while calls wait (30)\n"
    "  --calls N        remote calls waiting at once (1000)\n"
    "  --keys K         arrow keys timed, each beside a plain echo's (1000)\n"
    "  --paused-keys P  arrow keys timed after random pauses of 0-250 ms (10000)\n"
    "  --only NAME      only the measurements whose name starts with NAME: CPU, key on, arrow,\n"
    "                   keys, output, start, peak\n"
    "  --program PATH   the program measured instead of build/slx (another build of it)\n";

// The value of an option: a number within its range, or a name.
bool OptionValue(const std::string& option, const char* text, double low, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  if (end != text && *end == 0 && value >= low) return true;
  std::fprintf(stderr, "bench_process: %s needs a number of at least %g, not \"%s\"\n%s", option.c_str(), low, text, Usage);
  return false;
}

int main(int argc, char** argv) {
  double window = 30, many = 1000, keys = 1000, pausedKeys = 10000;
  std::string only;  // --only "output": just the measurements whose name starts so
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    bool known = a == "--window" || a == "--calls" || a == "--keys" || a == "--paused-keys" || a == "--only" ||
                 a == "--program";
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
    else if (a == "--program") ProgramPath = v;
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
  run("arrow key to redraw", [&] { ReportKeys(ArrowKeys(l, int(keys))); });
  run("keys after random pauses", [&] { ReportPausedKeys(KeysAfterPauses(l, int(pausedKeys))); });
  run("output through the whole path", [&] {
    // The door's runs and the write()'s in turn, the best of each.
    Throughput t;
    double write = 0;
    for (int i = 0; i < 3; ++i) {
      Throughput run = Repaints(l, 400);
      if (i == 0 || run.Seconds < t.Seconds) t = run;
      double w = StablePlainWrite(run.Output);
      if (i == 0 || w < write) write = w;
    }
    ReportThroughput(t, write);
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
  run("start of a local call", [&] { ReportStarts(LocalStarts(l, 20)); });
  double wholeCallKiB = 0;
  run("peak resident memory", [&] { ReportMemory(wholeCallKiB = WholeCallPeakKiB(l)); });
  run("peak resident memory of a flooded call", [&] { ReportFlood(FloodingPeer(l, 120), wholeCallKiB); });
  RemoveLayout(l);
  return failed ? 1 : 0;
}
