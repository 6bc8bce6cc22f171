// The soak's verdict: a run where everything held passes, and each kind of fault the report
// looks for fails it and is named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/soak/report.h"

namespace {

using soak::Ending;
using soak::Result;
using soak::RunFigures;

Result Call(int node, soak::Kind kind, const char* limit, double afterLimit) {
  Result r;
  r.Node = node;
  r.What = kind;
  r.Description = soak::KindName(kind);
  r.Start = 10;
  r.End = 70;
  r.Limit = limit;
  r.AfterLimit = afterLimit;
  r.Allowed = 8;
  return r;
}

// Three calls: a game that quit, an idle caller at its inactivity limit, a hang-up; with the
// figures and log lines such a run has.
RunFigures Held() {
  RunFigures f;
  f.S.Callers = 3;
  f.S.Seconds = 600;
  f.Seconds = 610;
  f.Calls = {Call(1, soak::Kind::Game, "the menu's 0", 0.01), Call(2, soak::Kind::Idle, "the inactivity limit", 1.1),
             Call(3, soak::Kind::Hangup, "the hang-up", 5.1)};
  f.Calls[1].Silent = true;
  f.Calls[2].LostLine = true;
  for (soak::ProcFigures* p : {&f.First, &f.Last}) p->Add({6100, 6400, 4});
  f.Log.Lines = 2;
  f.Log.ByEnding[size_t(Ending::KeyboardTimeout)] = 1;
  f.Log.ByEnding[size_t(Ending::CarrierDropped)] = 1;
  return f;
}

std::string Reported(const RunFigures& f, bool& held) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  held = soak::Report(f, out);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(SoakReport, ARunWhereEverythingHeldPasses) {
  bool held = false;
  const std::string text = Reported(Held(), held);
  EXPECT_TRUE(held) << text;
  EXPECT_NE(text.find("Every check held."), std::string::npos) << text;
  EXPECT_NE(text.find("Calls made: 3"), std::string::npos) << text;
}

TEST(SoakReport, EachFaultFailsTheRunAndIsNamed) {
  struct Case {
    const char* Named;
    std::function<void(RunFigures&)> Fault;
  };
  const Case cases[] = {
      {"outlived its limit", [](RunFigures& f) { f.Calls[0].Overdue = true; }},
      {"ended badly: 2.0 (an idle caller): exit code 3", [](RunFigures& f) { f.Calls[1].Status = 3 << 8; }},
      {"ended badly: 1.0 (a whole game): signal Segmentation fault", [](RunFigures& f) { f.Calls[0].Status = SIGSEGV; }},
      {"an ordinary call ended before its time", [](RunFigures& f) { f.Calls[1].AfterLimit = -100; }},
      {"an ordinary caller waited in vain", [](RunFigures& f) { f.Calls[0].Missed = {"Choice,"}; }},
      {"said on stderr", [](RunFigures& f) { f.Calls[0].Stderr = {"Runtime error 5"}; }},
      {"the line's answer was not the caller's reply", [](RunFigures& f) { f.Calls[0].WrongAnswer = "UTF-8 said"; }},
      {"memory grew", [](RunFigures& f) { f.Last.RssSumKiB *= 1.3; }},
      {"memory grew", [](RunFigures& f) { f.Last.HwmMaxKiB = 9000; }},
      {"descriptors grew", [](RunFigures& f) { f.Last.FdsMax = 5; }},
      {"a game file changed", [](RunFigures& f) { f.ChangedFiles = {"PLAYER.DAT differs"}; }},
      {"a log line not whole", [](RunFigures& f) { f.Log.BrokenCount = 1, f.Log.Broken = {"\"> 02-Jan 13:0\""}; }},
      // A keyboard timeout though no caller was silent for the limit.
      {"more log lines than calls that could end so", [](RunFigures& f) { f.Calls[1].Silent = false; }},
      {"more log lines than calls that could end so",
       [](RunFigures& f) { f.Log.ByEnding[size_t(Ending::AsyncError)] = 1, ++f.Log.Lines; }},
      {"a call could not be started", [](RunFigures& f) { f.StartErrors = {"4.0: fork: Resource temporarily unavailable"}; }},
  };
  for (const Case& c : cases) {
    RunFigures f = Held();
    c.Fault(f);
    bool held = true;
    const std::string text = Reported(f, held);
    EXPECT_FALSE(held) << c.Named << "\n" << text;
    EXPECT_NE(text.find(c.Named), std::string::npos) << c.Named << "\n" << text;
  }
}

// A run too short to have looked at any process in both sixths is not called grown.
TEST(SoakReport, WithoutLooksInBothSixthsNothingIsCalledGrown) {
  RunFigures f = Held();
  f.Last = {};
  bool held = false;
  const std::string text = Reported(f, held);
  EXPECT_TRUE(held) << text;
  EXPECT_NE(text.find("too short a run"), std::string::npos) << text;
}

}  // namespace
