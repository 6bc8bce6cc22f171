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

#include "door/call/exit_handling.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "game/grid.h"
#include "pc/cpu/io.h"
#include "pc/cpu/pic.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "tests/support/remote_call.h"
#include "tests/support/sysop_call.h"

namespace faults {

// One step of the call: keys as typed (and extended keys by scan code).
struct Step {
  std::string Keys;
  uint8_t Scan = 0;  // an extended key after the keys, when not 0
};

// The call: grid 1 solved in three moves, the help pages, grid 2 left with X, the sysop's chat
// (F9 on the sysop's keyboard; the rest typed by whoever is on the other side), then the
// menu's 0. In a local call the sysop types everything.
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

inline void ObserveExitChain(std::vector<pc::ExitProcedure>& steps) {
  steps.clear();
  ObservedSteps = &steps;
  pc::ExitStepObserver = [](pc::ExitProcedure p) { ObservedSteps->push_back(p); };
}

// Runs the call to its end (within ten minutes of its clock) and tells how it ended.
inline Outcome Finish(sim::Machine& m, sim::TempDir& d, const std::vector<pc::ExitProcedure>& steps) {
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

// The caller's time runs out at this key wait: a second left, and a second and a half passes.
inline void RunOutOfTime(sim::Machine& m) {
  door::SetTimeLeftSeconds(1);
  m.Advance(1.5);
}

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
    ObserveExitChain(steps);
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
    return Finish(m, d, steps);
  }
};

// COM1 as the BBS left it: the UART's registers, its interrupt vector and its line's mask bit in
// the interrupt controller.
struct LineState {
  remote::UartState Uart;
  bool Masked;
  bool operator==(const LineState&) const = default;
};
inline LineState Com1Line() { return {remote::Com1State(), (pc::Pics[0].Imr & 0x10) != 0}; }
inline std::ostream& operator<<(std::ostream& o, const LineState& s) {
  return o << s.Uart << (s.Masked ? " IRQ 4 masked" : " IRQ 4 open");
}

// A caller whose carrier falls once the PC has sent it a number of bytes.
struct DroppingCaller : sim::Caller {
  size_t DropAt = 0;  // 0: never
  size_t Total = 0;
  size_t Send(const uint8_t* bytes, size_t n) override {
    size_t taken = Caller::Send(bytes, n);
    Total += taken;
    if (DropAt && Total >= DropAt) SetCarrier(false);
    return taken;
  }
};

// The same call with a caller on COM1: the caller types what the script types, the sysop only
// the chat key. Each step lets half a second pass, so that a lone ESC is read as such.
struct RemoteScriptedCall : remote::RemoteCall {
  void TestBody() override {}

  DroppingCaller line;
  sysop::Monitor found{};
  LineState foundLine{};
  std::vector<pc::ExitProcedure> steps;
  int waits = 0;

  RemoteScriptedCall() {
    m.Wire(1, &line);
    m.SetClock(2026, 3, 7, 14, 4, 9);
  }

  void Prepare(bool withUart = true) {
    remote::RemoteCall::Prepare();
    if (!withUart) m.Wire(1, nullptr);
    LeaveBbsHandler();
    pc::PortOut(0x3F9, 0x01);  // the BBS had its receive interrupt on
    for (int i = 0; i < pc::TextColumns * pc::TextRows; ++i) {
      uint32_t a = pc::Linear(pc::TextSegment(), uint16_t(i * 2));
      pc::Memory[a] = uint8_t('a' + i % 26);
      pc::Memory[a + 1] = uint8_t(i * 11 % 256);
    }
    pc::GotoXY(20, 24);
    found = sysop::Monitor::Now();
    sim::StartIn("D:\\PUZ");
    ObserveExitChain(steps);
  }

  Outcome Run(const std::function<void(int)>& atWait = nullptr) {
    foundLine = Com1Line();
    found = sysop::Monitor::Now();
    m.Start(game::ProgramEntry);
    const auto& script = Script();
    for (size_t i = 0; i < script.size() && !m.Ended(); ++i) {
      ++waits;
      if (atWait) atWait(int(i));
      if (m.Ended()) break;
      line.Write(script[i].Keys);
      if (script[i].Scan) m.Press(script[i].Scan);
      m.Advance(0.5);
    }
    return Finish(m, d, steps);
  }
};

// The exit chain ran, and each of its steps once, in the order the door installs them.
inline void ExpectExitChainOnce(const Outcome& o, const std::string& where) {
  const pc::ExitProcedure order[] = {door::DoorExit, door::PortExitStep, door::UtilityExit};
  std::vector<pc::ExitProcedure> seen = o.ExitSteps;
  std::vector<pc::ExitProcedure> unique = seen;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end()) << where << ": an exit step ran twice";
  EXPECT_FALSE(seen.empty()) << where;
  EXPECT_EQ(seen.back(), door::UtilityExit) << where << ": the utilities' exit step runs last";
  size_t at = 0;
  for (pc::ExitProcedure p : seen) {
    auto known = std::find(std::begin(order), std::end(order), p);
    if (known == std::end(order)) continue;
    size_t k = size_t(known - std::begin(order));
    EXPECT_GE(k, at) << where << ": exit steps out of order";
    at = k;
  }
}

// The call prepared and run with the caller's time running out at key wait `at`.
template <class Call>
Outcome RunOutOfTimeAt(Call& t, int at) {
  t.Prepare();
  return t.Run([&](int i) {
    if (i == at) RunOutOfTime(t.m);
  });
}

// The call prepared and run with the heap running out at allocation n (from 1).
template <class Call>
Outcome RunOutOfHeapAt(Call& t, long n) {
  t.Prepare();
  pc::FailAllocationAt = n;
  return t.Run();
}

// How many heap allocations a clean run of the call makes.
template <class Call>
long AllocationsOfACleanRun() {
  Call t;
  t.Prepare();
  t.Run();
  return pc::AllocationCount;
}

}  // namespace faults
