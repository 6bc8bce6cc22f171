#include "bench/soak/report.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace soak {

namespace {

std::string Fixed(double v, int places = 1) {
  char s[32];
  std::snprintf(s, sizeof s, "%.*f", places, v);
  return s;
}

std::string MiB(double kib) { return Fixed(kib / 1024, 2) + " MiB"; }

std::string Name(const Result& r) {
  return std::to_string(r.Node) + "." + std::to_string(r.Index) + " (" + r.Description + ")";
}

std::string HowEnded(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Failures, each kind counted, the first few named.
struct Failures {
  std::vector<std::string> Lines;
  std::map<std::string, int> Counts;
  std::string FirstCall;  // NODE.CALL to run again
  void Add(const std::string& kind, const Result* r, const std::string& what) {
    if (++Counts[kind] <= 5) Lines.push_back("  " + kind + ": " + (r ? Name(*r) + ": " : "") + what);
    if (r && FirstCall.empty()) FirstCall = std::to_string(r->Node) + "." + std::to_string(r->Index);
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

bool Report(const RunFigures& f, FILE* out) {
  Failures fail;
  const Settings& s = f.S;
  if (s.ReplaySlot)
    std::fprintf(out, "Soak: call %d.%d alone, seed %llu\n", s.ReplaySlot, s.ReplayCall, (unsigned long long)s.Seed);
  else
    std::fprintf(out, "Soak: %d callers at once for %.0f s, seed %llu (SOAK_CALLERS=%d SOAK_SECONDS=%.0f SOAK_SEED=%llu)\n",
                 s.Callers, s.Seconds, (unsigned long long)s.Seed, s.Callers, s.Seconds, (unsigned long long)s.Seed);
  if (!f.Machine.empty()) std::fprintf(out, "Machine: %s\n", f.Machine.c_str());
  for (const std::string& e : f.StartErrors) fail.Add("a call could not be started", nullptr, e);

  // Calls made.
  std::map<int, int> byKind;
  for (const Result& r : f.Calls) ++byKind[int(r.What)];
  std::fprintf(out, "Calls made: %zu in %.0f s\n ", f.Calls.size(), f.Seconds);
  for (auto [k, n] : byKind) std::fprintf(out, " %s %d%s", KindName(Kind(k)), n, k == byKind.rbegin()->first ? "\n" : ",");

  // Each call's end against its limit.
  struct Ends {
    std::vector<double> After;
    double Worst = -1e9, Allowed = 0;
  };
  std::map<std::string, Ends> byLimit;
  int before = 0, overdue = 0;
  for (const Result& r : f.Calls) {
    if (r.Overdue) {
      ++overdue;
      fail.Add("outlived its limit", &r, "still running " + Fixed(r.AfterLimit) + " s after " + r.Limit + " (" +
                                           Fixed(r.Allowed) + " s allowed); stopped by the soak");
    }
    if (r.AfterLimit < 0) {
      ++before;
      // An ordinary caller's call ends when it quits, hangs up or meets a limit, never sooner.
      if (r.What == Kind::Game || r.What == Kind::Idle)
        fail.Add("an ordinary call ended before its time", &r,
                 "ended " + Fixed(-r.AfterLimit) + " s before " + r.Limit + ", the earliest reason it had");
      continue;
    }
    Ends& e = byLimit[r.Limit];
    e.After.push_back(r.AfterLimit);
    e.Worst = std::max(e.Worst, r.AfterLimit);
    e.Allowed = std::max(e.Allowed, r.Allowed);
  }
  std::fprintf(out, "Each call's end against its limit (the door's pause after the limit and %.0f s of slack allowed):\n",
               s.Slack);
  std::fprintf(out, "  %-40s %6d\n", "ended before any limit", before);
  for (const auto& [what, e] : byLimit)
    std::fprintf(out, "  %-40s %6zu   ended %5.1f s after it (median), %5.1f s at the most; %.1f s allowed\n",
                 ("at " + what).c_str(), e.After.size(), Median(e.After), e.Worst, e.Allowed);
  std::fprintf(out, "  %-40s %6d\n", "outlived its limit", overdue);

  // How they ended.
  int clean = 0;
  for (const Result& r : f.Calls) {
    if ((WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) || r.StoppedBySoak) {
      ++clean;
    } else if (!r.Overdue) {
      std::string said;
      for (const std::string& l : r.Stderr) said += " \"" + l + "\"";
      fail.Add("ended badly", &r, HowEnded(r.Status) + (said.empty() ? "" : ";" + said));
    }
  }
  std::fprintf(out, "Exit status 0: %d of %zu calls\n", clean, f.Calls.size());
  int missed = 0, said = 0, wrong = 0;
  for (const Result& r : f.Calls) {
    if (!r.WrongAnswer.empty()) ++wrong, fail.Add("the line's answer was not the caller's reply", &r, r.WrongAnswer);
    for (const std::string& m : r.Missed) ++missed, fail.Add("an ordinary caller waited in vain", &r, "\"" + m + "\" never came");
    if (!r.Stderr.empty() && WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0)
      for (const std::string& l : r.Stderr) ++said, fail.Add("said on stderr", &r, "\"" + l + "\"");
  }
  std::fprintf(out,
               "Ordinary callers' screens that never came: %d; terminals' replies answered otherwise: %d; unexpected "
               "stderr lines: %d\n",
               missed, wrong, said);

  // Processor time.
  // Over the calls' lives together, and the call that took the most of its own life (of those
  // that lived a second at least: a paste ended at once is all work).
  double cpu = 0, lives = 0, most = -1;
  const Result* busiest = nullptr;
  for (const Result& r : f.Calls) {
    double life = std::max(r.End - r.Start, 0.001), p = r.CpuSeconds / life;
    cpu += r.CpuSeconds;
    lives += life;
    if (life >= 1 && p > most) most = p, busiest = &r;
  }
  if (lives > 0)
    std::fprintf(out, "Processor time of the calls: %.2f %% of a core each while they ran", 100 * cpu / lives);
  if (busiest)
    std::fprintf(out, "; the most %.1f %% (%s, %.0f s)", 100 * most, Name(*busiest).c_str(), busiest->End - busiest->Start);
  if (lives > 0) std::fprintf(out, "\n");

  std::fprintf(out, "The soak itself: %.1f s of processor time, %.2f %% of a core\n", f.OwnCpuSeconds,
               f.Seconds > 0 ? 100 * f.OwnCpuSeconds / f.Seconds : 0);

  // Memory and descriptors.
  std::fprintf(out, "Per process (/proc, every %.0f s)        first sixth    last sixth\n", s.SampleEvery);
  std::fprintf(out, "  %-36s %12ld  %12ld\n", "looks", f.First.Looks, f.Last.Looks);
  std::fprintf(out, "  %-36s %12s  %12s\n", "VmRSS, mean", MiB(f.First.RssMeanKiB()).c_str(), MiB(f.Last.RssMeanKiB()).c_str());
  std::fprintf(out, "  %-36s %12s  %12s\n", "VmRSS, highest", MiB(double(f.First.RssMaxKiB)).c_str(),
               MiB(double(f.Last.RssMaxKiB)).c_str());
  std::fprintf(out, "  %-36s %12s  %12s\n", "VmHWM, highest", MiB(double(f.First.HwmMaxKiB)).c_str(),
               MiB(double(f.Last.HwmMaxKiB)).c_str());
  std::fprintf(out, "  %-36s %12d  %12d\n", "descriptors, at the most", f.First.FdsMax, f.Last.FdsMax);
  if (f.First.Looks && f.Last.Looks) {
    // Growth beyond what calls of another mix may differ by (a tenth, and 256 KiB).
    auto grew = [](double first, double last) { return last > first * 1.10 + 256; };
    if (grew(f.First.RssMeanKiB(), f.Last.RssMeanKiB()))
      fail.Add("memory grew", nullptr, "VmRSS mean " + MiB(f.First.RssMeanKiB()) + " -> " + MiB(f.Last.RssMeanKiB()));
    if (grew(double(f.First.HwmMaxKiB), double(f.Last.HwmMaxKiB)))
      fail.Add("memory grew", nullptr,
               "VmHWM highest " + MiB(double(f.First.HwmMaxKiB)) + " -> " + MiB(double(f.Last.HwmMaxKiB)));
    if (f.Last.FdsMax > f.First.FdsMax)
      fail.Add("descriptors grew", nullptr, std::to_string(f.First.FdsMax) + " -> " + std::to_string(f.Last.FdsMax));
  } else {
    std::fprintf(out, "  (too short a run to compare the sixths)\n");
  }

  // The game files and the log.
  std::fprintf(out, "Game files byte-identical afterwards: %s\n",
               f.ChangedFiles.empty() ? "GRID.DAT and PLAYER.DAT" : "NO");
  for (const std::string& c : f.ChangedFiles) fail.Add("a game file changed", nullptr, c);
  if (!f.LogRead) fail.Add("the log", nullptr, "SLX.LOG could not be read");
  std::fprintf(out, "SLX.LOG: %d lines, %s\n", f.Log.Lines + f.Log.BrokenCount,
               f.Log.BrokenCount ? (std::to_string(f.Log.BrokenCount) + " not whole").c_str() : "every one whole");
  for (const std::string& b : f.Log.Broken) fail.Add("a log line not whole", nullptr, b);
  // Each call writes one line at the most, for a reason it could have ended for.
  std::array<int, Endings> could{};
  for (const Result& r : f.Calls) {
    could[size_t(Ending::CarrierDropped)] += r.LostLine;
    could[size_t(Ending::TimeLimit)] += r.PastTime;
    could[size_t(Ending::KeyboardTimeout)] += r.Silent;
    could[size_t(Ending::FailedPutChar)] += r.Stalled;
    could[size_t(Ending::AsyncError)] += r.Overflowed;  // the receive buffer full
    could[size_t(Ending::NotInitialized)] += r.StoppedBySoak && r.TcpConnect;
  }
  could[size_t(Ending::AbortedPort)] = could[size_t(Ending::CarrierDropped)];
  const int lost = f.Log.ByEnding[size_t(Ending::CarrierDropped)] + f.Log.ByEnding[size_t(Ending::AbortedPort)];
  for (size_t e = 0; e < Endings; ++e) {
    const int n = f.Log.ByEnding[e];
    if (n == 0) continue;
    std::fprintf(out, "  %-48s %6d   (calls that could end so: %d)\n", EndingMessage(Ending(e)), n, could[e]);
    const bool tooMany = (e == size_t(Ending::CarrierDropped) || e == size_t(Ending::AbortedPort)) ? lost > could[e] : n > could[e];
    if (tooMany)
      fail.Add("more log lines than calls that could end so", nullptr,
               std::string(EndingMessage(Ending(e))) + " " + std::to_string(n) + " times, " + std::to_string(could[e]) +
                   " calls could");
  }
  if (f.Log.Lines + f.Log.BrokenCount > int(f.Calls.size()))
    fail.Add("more log lines than calls", nullptr, std::to_string(f.Log.Lines + f.Log.BrokenCount));

  if (fail.Counts.empty()) {
    std::fprintf(out, "Every check held.\n");
    return true;
  }
  std::fprintf(out, "FAILED:");
  for (const auto& [kind, n] : fail.Counts) std::fprintf(out, " %s %d;", kind.c_str(), n);
  std::fprintf(out, "\n");
  for (const std::string& l : fail.Lines) std::fprintf(out, "%s\n", l.c_str());
  if (!fail.FirstCall.empty())
    std::fprintf(out, "Run a call alone, traced: SOAK_SEED=%llu SOAK_REPLAY=%s %s/soak\n", (unsigned long long)s.Seed,
                 fail.FirstCall.c_str(), s.Build.c_str());
  if (!f.Root.empty()) std::fprintf(out, "The run's directory is kept: %s\n", f.Root.c_str());
  return false;
}

}  // namespace soak
