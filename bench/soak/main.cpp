// soak: many ordinary and hostile callers at once against the built program, each call
// restarted on its node as it ends, for a set time; then one report, and exit code 1 when a
// call outlived its limit, memory or descriptors grew, a game file changed or a log line was
// broken (see bench/soak/report.h). The environment sets it (bench/soak/settings.h).
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "bench/soak/call.h"
#include "bench/soak/door_layout.h"
#include "bench/soak/log_check.h"
#include "bench/soak/plan.h"
#include "bench/soak/proc_watch.h"
#include "bench/soak/report.h"
#include "bench/soak/settings.h"

extern char** environ;

namespace soak {
namespace {

// The handler only sets this flag; the main loop looks at it at the top of each turn, and a signal
// also cuts a waiting poll short.
volatile sig_atomic_t Interrupted = 0;
void Interrupt(int) { Interrupted = 1; }

std::string LoadAverage() {
  std::string s = ReadWhole("/proc/loadavg");
  return s.substr(0, s.find(' '));
}

// Negative when t is before t0, which the limit figures in Ended rely on.
double SecondsSince(Time t0, Time t) { return std::chrono::duration<double>(t - t0).count(); }

// The lines a call may leave on stderr; anything else is reported.
bool Expected(std::string_view line) {
  return line.starts_with("Waiting for a caller on ") || line.starts_with("SLX_COM1: the caller's terminal ") ||
         line.starts_with("slx-door: no record for ");
}

// What the line has to say of an ordinary caller's terminal, from the reply it gave; empty when
// either answer would do.
std::string ExpectedAnswer(const Plan& p) {
  // Only these two kinds are held to an answer. With no reply the expected line follows the plan's
  // own Utf8 setting, and the replies sent in pieces leave either outcome open.
  if (!p.Detect || (p.What != Kind::Game && p.What != Kind::Idle)) return "";
  const std::string said = "SLX_COM1: the caller's terminal ";
  switch (p.Reply) {
    case Answer::Utf8: return said + "takes UTF-8";
    case Answer::Cp437:
    case Answer::ColumnZero: return said + "takes code page 437";
    case Answer::None: return said + "did not answer: " + (p.Utf8 ? "UTF-8" : "code page 437");
    default: return "";
  }
}

// Blank and expected lines are dropped; of the rest the first three are kept, each cut to 200
// bytes.
std::vector<std::string> StderrLines(const std::string& text) {
  std::vector<std::string> unexpected;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && !Expected(line) && unexpected.size() < 3) unexpected.push_back(line.substr(0, 200));
  }
  return unexpected;
}

Result Ended(const Call& c, const DoorFacts& d, const Settings& s, Time t0) {
  Result r;
  r.Node = c.P.Node;
  r.Index = c.P.Index;
  r.What = c.P.What;
  r.Description = Describe(c.P);
  r.Start = SecondsSince(t0, c.Start);
  r.End = SecondsSince(t0, c.End);
  r.Status = c.Status;
  r.StoppedBySoak = c.StoppedBySoak;
  r.TcpConnect = c.P.On == Line::TcpConnect;
  r.Overdue = c.Overdue;
  Limit l = Earliest(c);
  r.Limit = l.What;
  // Positive when the program outlasted its limit: a limit at 100 s and an end at 103 s give 3.
  // Allowed is measured from the same limit, so the two can be compared.
  r.AfterLimit = SecondsSince(l.At, c.End);
  r.Allowed = SecondsSince(l.At, Deadline(c, s));
  r.CpuSeconds = double(c.Usage.ru_utime.tv_sec + c.Usage.ru_stime.tv_sec) +
                 double(c.Usage.ru_utime.tv_usec + c.Usage.ru_stime.tv_usec) / 1e6;
  r.Missed = c.Missed;
  const std::string said = ReadWhole(BbsDir(d, c.P.Node) + "/stderr.txt");
  r.Stderr = StderrLines(said);
  const std::string answer = ExpectedAnswer(c.P);
  // The line feed is part of the search, so a longer line that merely begins with the answer does
  // not match.
  if (!answer.empty() && said.find(answer + "\n") == std::string::npos) {
    size_t at = said.find("SLX_COM1: the caller's terminal ");
    r.WrongAnswer = "\"" + answer + "\" expected, " +
                    (at == std::string::npos ? "nothing said" : "\"" + said.substr(at, said.find('\n', at) - at) + "\" said");
  }
  // What could have ended it, give or take the clock's ticks.
  constexpr double Tolerance = 1.5;
  // With the tolerance, 178.5 seconds since the last key already count as silence, and PastTime
  // holds from 1.5 seconds before the time limit.
  r.Silent = SecondsSince(c.LastKey, c.End) >= 180 - Tolerance;
  r.PastTime = SecondsSince(c.TimeLimitAt, c.End) >= -Tolerance;
  r.LostLine = c.HangupAt || c.StoppedAt || c.FloodFrom;
  r.Stalled = c.StoppedAt && SecondsSince(*c.StoppedAt, c.End) >= 60 - Tolerance;
  r.Overflowed = c.KeyBytes > 4096;  // more keys than the door's receive buffer holds
  return r;
}

// The programs' environment is the soak's own, without any SLX_ setting of the shell.
void DropMachineSettings() {
  // The names are collected first because unsetenv changes the array this loop walks.
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).starts_with("SLX_")) names.emplace_back(*e, std::strchr(*e, '=') - *e);
  for (const std::string& n : names) unsetenv(n.c_str());
}

int Run() {
  signal(SIGPIPE, SIG_IGN);
  // Ctrl-C ends the run early: every caller hangs up, and the report is made of what ran.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, Interrupt);
  Settings s;
  std::string error;
  if (!ReadSettings(s, error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 2;
  }
  for (const char* program : {"slx", "slx-door", "gridtool"}) {
    if (access((s.Build + "/" + program).c_str(), X_OK) != 0) {
      std::fprintf(stderr, "soak: %s/%s is not built (run make)\n", s.Build.c_str(), program);
      return 2;
    }
  }
  // Before LayOutDoor, which starts the first child processes.
  DropMachineSettings();
  DoorFacts d;
  if (!LayOutDoor(s, d, error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 2;
  }

  // A replay runs a single node under the slot's own number, beginning at the call asked for.
  const int nodes = s.ReplaySlot ? 1 : s.Callers;
  // Now is null between calls, and StartAt matters only then.
  struct Node {
    int Number;
    int Next;  // the number of its next call
    std::unique_ptr<Call> Now;
    Time StartAt;
  };
  const std::string loadBefore = LoadAverage();
  const Time t0 = Clock::now();
  SetTrace(s.Trace, t0);
  std::vector<Node> node;
  for (int i = 0; i < nodes; ++i) {
    int n = s.ReplaySlot ? s.ReplaySlot : i + 1;
    node.push_back({n, s.ReplaySlot ? s.ReplayCall : 0, nullptr, t0});
  }
  RunFigures f;
  f.S = s;
  const Time stop = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.Seconds));
  // Process figures go into the first and last sixth only: in a run of 300 seconds, looks before
  // 50 s and from 250 s on.
  const double sixth = s.Seconds / 6;
  Time nextLook = t0, nextWord = t0 + std::chrono::minutes(1);
  bool over = false;
  std::vector<pollfd> fds;
  std::vector<Call*> owners;
  for (;;) {
    Time now = Clock::now();
    // Once over is set no call starts. A replay sets it as soon as its one call number has been
    // used, whatever the time.
    if (!over && (Interrupted || (s.ReplaySlot ? node[0].Next > s.ReplayCall : now >= stop))) {
      over = true;
      // Replayed calls are left to play on, where the calls of an ordinary run are hung up.
      if (!s.ReplaySlot || Interrupted)
        for (Node& n : node)
          if (n.Now) HangUp(*n.Now, now);
    }
    bool any = false;
    for (Node& n : node) {
      if (!n.Now && !over && now >= n.StartAt) {
        auto c = std::make_unique<Call>();
        // The number is used up even when the start fails, so the error below names it as Next -
        // 1.
        c->P = MakePlan(s.Seed, n.Number, n.Next++, d);
        if (StartCall(*c, d, s, now, error)) n.Now = std::move(c);
        else f.StartErrors.push_back(std::to_string(n.Number) + "." + std::to_string(n.Next - 1) + ": " + error);
        n.StartAt = now + std::chrono::seconds(1);  // after a failed start
      }
      any = any || n.Now;
    }
    if (over && !any) break;

    if (!over && now >= nextLook) {
      const double t = SecondsSince(t0, now);
      ProcFigures* sixthOf = t < sixth ? &f.First : t >= 5 * sixth ? &f.Last : nullptr;
      for (Node& n : node) {
        ProcLook look;
        // A process in its first second may still be the soak's fork or the launcher.
        if (sixthOf && n.Now && !n.Now->Ended && now - n.Now->Start >= std::chrono::seconds(1) &&
            LookAt(n.Now->Pid, look))
          sixthOf->Add(look);
      }
      // Counted from now, so a late look does not bring a burst of others; the progress line
      // instead keeps to whole minutes.
      nextLook = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.SampleEvery));
    }

    if (!over && now >= nextWord) {
      int overdue = 0, running = 0;
      for (const Result& r : f.Calls) overdue += r.Overdue;
      for (Node& n : node) running += bool(n.Now), overdue += n.Now && n.Now->Overdue;
      std::fprintf(stderr, "soak: %.0f s of %.0f: %zu calls ended, %d running, %d outlived their limits\n",
                   SecondsSince(t0, now), s.Seconds, f.Calls.size(), running, overdue);
      nextWord += std::chrono::minutes(1);
    }

    // After the end these times may lie in the past and would make poll return at once, over and
    // over, so only the calls' own times count.
    Time wake = over ? Time::max() : std::min({stop, nextLook, nextWord});
    fds.clear();
    owners.clear();
    for (Node& n : node) {
      if (!n.Now) {
        if (!over) wake = std::min(wake, n.StartAt);
        continue;
      }
      wake = std::min(wake, NextWake(*n.Now, s));
      Wants(*n.Now, fds);
      // Only the entries just added get this call: if three descriptors were listed and it adds
      // two, owners 3 and 4 point to it.
      owners.resize(fds.size(), n.Now.get());
    }
    now = Clock::now();
    // The cast cuts off the fraction, so 2.7 ms becomes 2 + 1 = 3; without the 1 the loop would
    // wake early and spin until the time came.
    int ms = wake == Time::max() ? 1000
                                 : int(std::clamp<long long>(
                                       std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1, 0, 1000));
    int ready = poll(fds.data(), fds.size(), ms);
    if (ready < 0 && errno != EINTR) {
      std::perror("soak: poll");
      return 2;
    }
    now = Clock::now();
    // The owner pointers stay valid here, since calls are released only in the loop after this
    // one.
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i)
      if (fds[i].revents) Ready(*owners[i], fds[i], now);
    for (Node& n : node) {
      if (!n.Now) continue;
      // Runs for each call on every turn, even with no descriptor ready, because typing and limits
      // depend on time alone.
      Advance(*n.Now, s, now);
      if (n.Now->Ended) {
        f.Calls.push_back(Ended(*n.Now, d, s, t0));
        // Next already names the following call, so the gap is taken from that call's plan, which
        // is made again when it starts.
        n.StartAt = now + std::chrono::milliseconds(MakePlan(s.Seed, n.Number, n.Next, d).GapMs);
        n.Now.reset();
      }
    }
  }
  f.Seconds = SecondsSince(t0, Clock::now());
  rusage own{};
  getrusage(RUSAGE_SELF, &own);
  f.OwnCpuSeconds = double(own.ru_utime.tv_sec + own.ru_stime.tv_sec) +
                    double(own.ru_utime.tv_usec + own.ru_stime.tv_usec) / 1e6;

  // Read only after the last call has ended, so that no program of the run is still to add its
  // line.
  std::string log = ReadWhole(d.Door + "/SLX.LOG");
  f.Log = CheckLog(log);
  if (ReadWhole(d.Door + "/GRID.DAT") != d.GridBytes) f.ChangedFiles.push_back("GRID.DAT differs from what was laid out");
  if (ReadWhole(d.Door + "/PLAYER.DAT") != d.PlayerBytes)
    f.ChangedFiles.push_back("PLAYER.DAT differs from what was laid out");
  f.Root = d.Root;
  f.Machine = std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors, load average " + loadBefore +
              " at the start and " + LoadAverage() + " at the end";
  bool held = Report(f, stdout);
  // Only a run that held is cleaned up; after a failed one the directory stays. A failure to
  // remove it is ignored and does not change the exit code.
  if (held && !s.Keep) {
    std::error_code ec;
    std::filesystem::remove_all(d.Root, ec);
  } else if (held) {
    std::printf("The run's directory is kept: %s\n", d.Root.c_str());
  }
  return held ? 0 : 1;
}

}  // namespace
}  // namespace soak

int main() { return soak::Run(); }
