// Signals from the BBS to the built program during a local call at a real terminal (build/slx
// in an 80 x 25 tmux window): SIGTERM, SIGHUP and SIGINT at the grid menu, in a grid, in the
// help and in the sysop's chat. Each ends the program through its exit chain (exit status 128
// plus the signal's number) with the terminal handed back as found: its settings, the normal
// screen, the cursor shown. A crash, or any other signal that ends a process, during a call
// with the caller on a pty ends it by that signal, with the console and the pty handed back as
// found. Skipped without tmux.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/grid_fixtures.h"
#include "tests/support/slx_process.h"
#include "tests/support/slx_terminal.h"

namespace {

using slx_terminal::HaveTmux;
using slx_terminal::Shell;
using slx_terminal::WriteFile;

// The program in a tmux window of its own, with the parent door's files beside it.
struct Window : slx_terminal::Call {
  Window() {
    WriteFile(Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid()}));
    WriteFile(Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 2));
    Start();
  }
};

// One step towards the place: keys, and what shows once the program has taken them.
struct Step {
  const char* Keys;
  const char* Shows;
};
// Where in the call the signal comes: the steps that lead there from the grid menu.
struct Place {
  const char* Name;
  std::vector<Step> Steps;
};
const Step IntoTheGrid{"1 Enter", "Your Command :"};
const Place Places[] = {
    {"Menu", {}},
    {"Grid", {IntoTheGrid}},
    {"Help", {IntoTheGrid, {"?", "The Object:"}}},
    {"Chat", {IntoTheGrid, {"F9", "(Ctl+W = Clear Window)"}}},
};
struct Sig {
  const char* Name;
  int Number;
};
const Sig Signals[] = {{"Sigterm", SIGTERM}, {"Sighup", SIGHUP}, {"Sigint", SIGINT}};

// Failure messages name the case, not its bytes.
void PrintTo(const Place& p, std::ostream* os) { *os << p.Name; }
void PrintTo(const Sig& s, std::ostream* os) { *os << s.Name; }

class LocalSignal : public testing::TestWithParam<std::tuple<Place, Sig>> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(LocalSignal, EndsByTheExitChainAndHandsTheTerminalBack) {
  const auto& [place, sig] = GetParam();
  Window w;
  ASSERT_TRUE(w.Shows("Your Choice, Mary?")) << w.Screen();
  // Each step's keys once the program has shown what the step before led to.
  for (const Step& step : place.Steps) {
    w.Keys(step.Keys);
    ASSERT_TRUE(w.Shows(step.Shows)) << step.Keys << "\n" << w.Screen();
  }
  EXPECT_EQ(w.Display("#{alternate_on}"), "1");
  ASSERT_GT(w.Pid(), 0);
  ASSERT_EQ(kill(w.Pid(), sig.Number), 0);
  ASSERT_TRUE(w.Ended()) << w.Screen();
  EXPECT_EQ(w.Status(), 128 + sig.Number);
  EXPECT_FALSE(w.SettingsBefore().empty());
  EXPECT_EQ(w.SettingsAfter(), w.SettingsBefore());
  EXPECT_EQ(w.Display("#{alternate_on}"), "0");
  EXPECT_EQ(w.Display("#{cursor_flag}"), "1");
}

INSTANTIATE_TEST_SUITE_P(Calls, LocalSignal, testing::Combine(testing::ValuesIn(Places), testing::ValuesIn(Signals)),
                         [](const testing::TestParamInfo<std::tuple<Place, Sig>>& info) {
                           return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
                         });

// The sysop's console and the caller's pty both, at the grid menu.
class EndingSignal : public testing::TestWithParam<Sig> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(EndingSignal, EndsByTheSignalWithTheConsoleAndThePtyAsFound) {
  slx_process::CallerPty pty;
  ASSERT_TRUE(pty.Open());
  const std::string ptyBefore = Shell(std::string("stty -g < ") + pty.Name);
  ASSERT_FALSE(ptyBefore.empty());
  slx_terminal::Call w(slx_directory::Line::Com1);
  WriteFile(w.Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid()}));
  WriteFile(w.Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 2));
  // Every signal at its default when the program starts, as a BBS starting it by fork and exec
  // leaves them (tmux's shell has the C library's own two ignored).
  w.Start(std::string("SLX_COM1=") + pty.Name, "", std::string(SLX_BUILD_DIR) + "/signals_at_default");
  ASSERT_TRUE(w.Shows("Your Choice, Mary?")) << w.Screen();
  ASSERT_NE(Shell(std::string("stty -g < ") + pty.Name), ptyBefore);  // the door's settings meanwhile
  EXPECT_EQ(w.Display("#{alternate_on}"), "1");
  ASSERT_GT(w.Pid(), 0);
  ASSERT_EQ(kill(w.Pid(), GetParam().Number), 0);
  ASSERT_TRUE(w.Ended()) << w.Screen();
  EXPECT_EQ(w.Status(), 128 + GetParam().Number);
  EXPECT_FALSE(w.SettingsBefore().empty());
  EXPECT_EQ(w.SettingsAfter(), w.SettingsBefore());
  EXPECT_EQ(w.Display("#{alternate_on}"), "0");
  EXPECT_EQ(w.Display("#{cursor_flag}"), "1");
  EXPECT_EQ(Shell(std::string("stty -g < ") + pty.Name), ptyBefore);
}

// Every signal from 1 to SIGRTMAX whose default ends the process, but the three that stop the
// call through its exit chain (tested above) and SIGKILL: SIGSTKFLT, the real-time ones and
// the two the C library keeps for itself among them.
std::vector<Sig> EndingSignals() {
  std::vector<Sig> all;
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    bool stays = sig == SIGCHLD || sig == SIGURG || sig == SIGWINCH || sig == SIGCONT || sig == SIGSTOP ||
                 sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
    bool exitChain = sig == SIGTERM || sig == SIGHUP || sig == SIGINT;
    if (stays || exitChain || sig == SIGKILL) continue;
    const char* abbrev = sig < SIGRTMIN ? sigabbrev_np(sig) : nullptr;
    static std::deque<std::string> names;  // the cases' names, kept where they are for the run
    names.push_back(abbrev ? std::string("Sig") + abbrev : "Signal" + std::to_string(sig));
    all.push_back(Sig{names.back().c_str(), sig});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Menu, EndingSignal, testing::ValuesIn(EndingSignals()),
                         [](const testing::TestParamInfo<Sig>& info) { return std::string(info.param.Name); });

}  // namespace
