// The built program and callers whose screens have more rows than the door's 24. The third help
// page writes its lines at row 24, counting on the screen scrolling there; a caller whose
// terminal tells 25 rows over telnet (NAWS), or answers the code page question from row 25,
// gets a scroll region of rows 1-24, so that its rows 1-24 are the sysop's at every pause of the
// help (a caller's terminal of 25 rows, libvterm, against the sysop's console in tmux), and gets
// the whole screen back at the end. A caller of 24 rows, or of a size not told, gets exactly the
// door's bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lines/scroll_region.h"
#include "tests/support/far_end.h"
#include "tests/support/slx_process.h"
#include "tests/support/slx_terminal.h"
#include "tests/support/tmux_window.h"

namespace {

using far_end::ConnectLoopback;
using far_end::FarEnd;
using slx_process::FreePort;
using slx_process::Program;

// The last text of each of the help's four pages, shown with its pause prompt.
const char* const PageEnds[] = {"puzzles get harder.", "No lifting of blocks off the grid surface!",
                                "Try the Training Levels first!", "start where you left off."};

std::vector<std::string> CallerRows(const FarEnd& far) {
  std::vector<std::string> rows;
  std::istringstream lines(far.Screen());
  for (std::string l; rows.size() < 24 && std::getline(lines, l);) rows.push_back(l);
  rows.resize(24);
  return rows;
}

std::string Both(const std::vector<std::string>& caller, const std::vector<std::string>& sysop) {
  std::string s = "the caller's rows:\n";
  for (const std::string& r : caller) s += "|" + r + "\n";
  s += "the sysop's rows:\n";
  for (const std::string& r : sysop) s += "|" + r + "\n";
  return s;
}

TEST(TallerScreens, TheHelpOnA25RowScreenReadsAsTheSysopsRowsAtEveryPause) {
  if (!tmux_test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  slx_terminal::RemoteCall sysop;
  const uint16_t port = FreePort();
  sysop.Start("LC_ALL=C.UTF-8 SLX_COM1=listen:127.0.0.1:" + std::to_string(port) + ",telnet");
  ASSERT_TRUE(sysop.Shows("Waiting for a caller")) << sysop.Screen();
  int caller = ConnectLoopback(port, 10);
  ASSERT_GE(caller, 0);
  {
    FarEnd far(caller, true, sim::Charset::Cp437, far_end::Answers::AtOnce, 25);
    ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
    far.Type("1\r");
    ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
    far.Type("?");
    for (const char* end : PageEnds) {
      ASSERT_TRUE(far.Sees(end) && far.Sees("<PAUSE>")) << end << "\n" << far.Screen();
      std::vector<std::string> rows, console;
      bool same = sysop.WaitFor([&] {
        far.Pump();
        rows = CallerRows(far);
        console = sysop.Rows(24);
        return rows == console;
      });
      ASSERT_TRUE(same) << "at the pause after \"" << end << "\"\n" << Both(rows, console);
      far.Type(" ");
    }
    ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
    far.Type("x");
    ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
    far.Type("0\r");
    ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
    EXPECT_EQ(sysop.Status(), 0);
    far.Pump();
    // The region came with the first clear screen, and the whole screen is given back last.
    const std::string& fed = far.Fed();
    EXPECT_NE(fed.find("\x1b[2J" + std::string(lines::DoorRegion)), std::string::npos);
    EXPECT_EQ(fed.substr(fed.size() - lines::RegionGivenBack.size()), lines::RegionGivenBack);
  }
  close(caller);
}

// What a caller receives from its help's first clear screen to the help's last pause, and the
// whole call's bytes.
struct Received {
  std::string Help, All;
};

// The caller's end of a call: its far end, and the descriptor to close after it.
struct Caller {
  std::unique_ptr<FarEnd> Far;
  int Fd = -1;
};

// A call over the endpoint given, the caller's end made by `connect`: the menu, grid 1, the
// help's four pages, and the end.
template <typename Connect>
Received HelpCall(const std::string& endpoint, Connect connect) {
  Received got;
  Program slx;
  Caller c = connect(slx, endpoint);
  if (!c.Far) {
    ADD_FAILURE() << endpoint << ": no caller";
    return got;
  }
  FarEnd& far = *c.Far;
  EXPECT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
  far.Type("1\r");
  EXPECT_TRUE(far.Sees("Your Command :")) << far.Screen();
  size_t at = far.Fed().size(), asked = at;
  far.Type("?");
  // Each page's pause by the bytes that come (a screen of 25 rows without the region would not
  // show the third page's text).
  for (const char* end : PageEnds) {
    EXPECT_TRUE(far.Receives(end, at) && far.Receives("<PAUSE>", at)) << endpoint << ": " << end;
    at = far.Fed().size();
    if (end == PageEnds[3]) {
      size_t clear = far.Fed().find("\x1b[2J", asked);
      if (clear != std::string::npos) got.Help = far.Fed().substr(clear);
    }
    far.Type(" ");
  }
  EXPECT_TRUE(far.Sees("Your Command :")) << far.Screen();
  far.Type("x");
  EXPECT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
  far.Type("0\r");
  EXPECT_EQ(slx.Wait(10), 0) << endpoint;
  far.Pump();
  got.All = far.Fed();
  c.Far.reset();
  close(c.Fd);
  return got;
}

// A telnet caller on the program's listening port telling the rows given (0: not telling).
auto TelnetCaller(int rows) {
  return [rows](Program& slx, const std::string& endpoint) {
    uint16_t port = FreePort();
    slx.Start("listen:127.0.0.1:" + std::to_string(port) + endpoint);
    Caller c;
    c.Fd = ConnectLoopback(port, 10);
    if (c.Fd >= 0) c.Far = std::make_unique<FarEnd>(c.Fd, true, sim::Charset::Cp437, far_end::Answers::AtOnce, rows);
    return c;
  };
}

// A caller on an inherited socket whose terminal has its cursor on the given row when it is
// asked which code page it takes (where the BBS left it).
auto AskedOnRow(int row) {
  return [row](Program& slx, const std::string& endpoint) {
    Caller c;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return c;
    c.Fd = sv[0];
    c.Far = std::make_unique<FarEnd>(sv[0]);
    c.Far->Show("\x1b[" + std::to_string(row) + ";1H");
    slx.Start("fd:3" + endpoint, sv[1]);
    close(sv[1]);
    return c;
  };
}

// The caller's bytes with every copy of a sequence taken out, and how many there were.
std::string Without(std::string bytes, std::string_view sequence, int& copies) {
  copies = 0;
  for (size_t at; (at = bytes.find(sequence)) != std::string::npos; ++copies) bytes.erase(at, sequence.size());
  return bytes;
}

TEST(TallerScreens, OnlyACallerKnownToHaveMoreThan24RowsGetsOtherBytes) {
  const Received plain = HelpCall(",telnet", TelnetCaller(0));
  ASSERT_FALSE(plain.Help.empty());
  struct Case {
    const char* What;
    Received Got;
    bool Taller;
  };
  const Case cases[] = {
      {"no size told", plain, false},
      {"telnet, 24 rows told", HelpCall(",telnet", TelnetCaller(24)), false},
      {"telnet, 25 rows told", HelpCall(",telnet", TelnetCaller(25)), true},
      {"asked on row 24", HelpCall(",detect", AskedOnRow(24)), false},
      {"asked on row 25", HelpCall(",detect", AskedOnRow(25)), true},
  };
  for (const Case& c : cases) {
    const std::string& all = c.Got.All;
    int regions = 0, wholes = 0;
    // The help's bytes are the door's own, the region aside (set at the first clear screen that
    // came after the size was known: the call's first, or the help's).
    EXPECT_EQ(Without(c.Got.Help, lines::DoorRegion, regions), plain.Help) << c.What;
    Without(all, lines::DoorRegion, regions);
    EXPECT_EQ(regions, c.Taller ? 1 : 0) << c.What;
    if (c.Taller) {
      EXPECT_NE(all.find("\x1b[2J" + std::string(lines::DoorRegion)), std::string::npos) << c.What;
    }
    // The whole screen given back at the end, last, and only when a region was set.
    bool givenBack = all.size() >= lines::RegionGivenBack.size() &&
                     all.compare(all.size() - lines::RegionGivenBack.size(), std::string::npos,
                                 lines::RegionGivenBack) == 0;
    EXPECT_EQ(givenBack, c.Taller) << c.What;
    Without(all, lines::WholeScreenRegion, wholes);
    EXPECT_EQ(wholes, c.Taller ? 1 : 0) << c.What;
  }
}

// However the call ends, hang-up aside, the caller's screen scrolls whole again: at the end the
// door chooses, and when a signal ends it through the exit chain or kills it.
TEST(TallerScreens, EveryWayOutGivesTheWholeScreenBack) {
  rlimit none{0, 0};  // no core file of the program
  setrlimit(RLIMIT_CORE, &none);
  struct Case {
    const char* What;
    int Signal;
    int Status;
  };
  const Case cases[] = {{"the caller's 0 at the menu", 0, 0},
                        {"SIGTERM", SIGTERM, 128 + SIGTERM},
                        {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
                        {"SIGSEGV", SIGSEGV, 128 + SIGSEGV}};
  for (const Case& c : cases) {
    Program slx;
    Caller caller = TelnetCaller(25)(slx, ",telnet");
    ASSERT_TRUE(caller.Far) << c.What;
    FarEnd& far = *caller.Far;
    ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen();
    far.Type("1\r");
    ASSERT_TRUE(far.Sees("Your Command :")) << far.Screen();
    far.Type("?");
    ASSERT_TRUE(far.Sees("<PAUSE>")) << far.Screen();
    ASSERT_NE(far.Fed().find(lines::DoorRegion), std::string::npos) << c.What;
    if (c.Signal == 0) {
      far.Type(" ");
      ASSERT_TRUE(far.Sees("To Play:")) << far.Screen();
      far.Type("   x");
      ASSERT_TRUE(far.Sees("You can play any grid between")) << far.Screen();
      far.Type("0\r");
    } else {
      ASSERT_EQ(kill(slx.Pid(), c.Signal), 0);
    }
    EXPECT_EQ(slx.Wait(10), c.Status) << c.What;
    far.Pump();
    const std::string& fed = far.Fed();
    ASSERT_GE(fed.size(), lines::RegionGivenBack.size());
    EXPECT_EQ(fed.substr(fed.size() - lines::RegionGivenBack.size()), lines::RegionGivenBack) << c.What;
    caller.Far.reset();
    close(caller.Fd);
  }
}

}  // namespace
