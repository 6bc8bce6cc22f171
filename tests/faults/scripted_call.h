// A whole call on the simulated machine, scripted from the first key to the last: the grid
// menu, a grid solved, help, a grid left, the sysop's chat, the end. Each step types its keys
// and runs until the program waits again, so between two steps the program stands at a key
// wait, where a test may break something.
//
// Every run is watched the same way: the exit steps the run time calls, the screen and the
// directory found at the start, and the end (exit code, messages, log file).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "door/state/exit_handling.h"
#include "door/util/startup.h"
#include "game/grid.h"
#include "pc/file_io.h"
#include "pc/runtime.h"
#include "sim/machine.h"
#include "tests/sysop/sysop_call.h"

namespace faults {

// One step of the call: keys as typed (and extended keys by scan code).
struct Step {
  std::string Keys;
  uint8_t Scan = 0;  // an extended key after the keys, when not 0
};

// The call: grid 1 solved in three moves, the help pages, grid 2 left with X, a chat in which
// both sides... the sysop alone here (a local call) types, then the menu's 0.
inline const std::vector<Step>& Script() {
  static const std::vector<Step> steps = {
      {"1\r"},                     // grid 1
      {"A"}, {"8"}, {"\r"},        // A up one
      {"M"}, {"2"}, {"2"}, {"2"}, {"\r"},  // M down three
      {"L"}, {"6"}, {"6"}, {"6"}, {"6"}, {"6"}, {"6"},  // L out through the opening
      {" "},                       // the finishing pause
      {"2\r"},                     // grid 2
      {"?"}, {" "}, {" "}, {" "}, {" "},  // the four help pages
      {"", sim::F9},               // the chat
      {"hi there"}, {"\r"}, {"\x1b"},
      {"X"},                       // leave the grid
      {"0\r"},                     // and the program
  };
  return steps;
}

// How a run ended and what it left behind.
struct Outcome {
  bool Ended = false;
  int ExitCode = -1;
  std::vector<std::string> Messages;
  std::vector<pc::ExitProcedure> ExitSteps;  // in the order the run time called them
  std::string Log;                           // SLX.LOG afterwards
  std::string Directory;                     // the current directory afterwards
  sysop::Monitor Screen{};
};

inline std::vector<pc::ExitProcedure>* ObservedSteps = nullptr;

// One run (a scenario builds one per point it tries; the test fixture's body is not used).
struct ScriptedCall : sysop::SysopCall {
  void TestBody() override {}

  sysop::Monitor found{};
  std::string startDirectory;
  std::vector<pc::ExitProcedure> steps;
  int waits = 0;  // key waits reached so far

  // The files of the call, the sysop's screen as found, the observer of the exit chain.
  void Prepare() {
    LocalCall(60);
    found = PaintFoundScreen();
    sim::StartIn("D:\\PUZ");
    startDirectory = "D:\\PUZ";
    steps.clear();
    ObservedSteps = &steps;
    pc::ExitStepObserver = [](pc::ExitProcedure p) { ObservedSteps->push_back(p); };
  }

  // Runs the call; before step i (0 = before the first key, at the grid menu) calls
  // atWait(i), which may break something. Stops typing once the program has ended.
  Outcome Run(const std::function<void(int)>& atWait = nullptr) {
    Begin();
    const auto& script = Script();
    for (size_t i = 0; i <= script.size() && !m.Ended(); ++i) {
      ++waits;
      if (atWait) atWait(int(i));
      if (m.Ended() || i == script.size()) break;
      m.Type(script[i].Keys);
      if (script[i].Scan) m.Press(script[i].Scan);
      m.RunUntilIdle();
    }
    Outcome o;
    o.Ended = m.RunToEnd(600);
    o.ExitCode = m.ExitCode();
    o.Messages = m.Messages();
    o.ExitSteps = steps;
    o.Log = d.Exists("PUZ/SLX.LOG") ? d.Read("PUZ/SLX.LOG") : "";
    o.Directory = pc::GetDir(0);
    o.Screen = sysop::Monitor::Now();
    ObservedSteps = nullptr;
    return o;
  }
};

// The exit chain ran, and each of its steps once, in the order the door installs them.
inline void ExpectExitChainOnce(const Outcome& o, const std::string& where) {
  const pc::ExitProcedure order[] = {DoorExit, PortExitStep, UtilityExit};
  std::vector<pc::ExitProcedure> seen = o.ExitSteps;
  std::vector<pc::ExitProcedure> unique = seen;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end()) << where << ": an exit step ran twice";
  EXPECT_FALSE(seen.empty()) << where;
  EXPECT_EQ(seen.back(), UtilityExit) << where << ": the utilities' exit step runs last";
  size_t at = 0;
  for (pc::ExitProcedure p : seen) {
    auto known = std::find(std::begin(order), std::end(order), p);
    if (known == std::end(order)) continue;
    size_t k = size_t(known - std::begin(order));
    EXPECT_GE(k, at) << where << ": exit steps out of order";
    at = k;
  }
}

}  // namespace faults
