// A caller in a real browser: build/slx in a tmux window (the sysop's console) with COM1
// listening on the loopback, websockify in front of it serving the page, and the page in
// headless Chromium. The caller picks a grid, chats with the sysop in accented letters and
// plays the grid to its end with arrow keys; at the menu, the board and the finish the page's
// rows 1-24 (xterm's buffer) equal the sysop's, and at each pause of the help too, on the
// page's 24 rows and on 25. The line is UTF-8, or telnet with UTF-8 or with
// code page 437 as in front of a BBS, each with the page's matching settings, or telnet with
// the caller's terminal asked which it takes (the page answers as its settings make it). A caller closing the tab ends the
// call as a hang-up does. A browser that cannot start fails the test with its own message.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/line_helpers.h"
#include "tests/support/slx_directory.h"
#include "tests/support/slx_process.h"
#include "tests/support/slx_terminal.h"
#include "tests/support/tmux_window.h"

namespace {

namespace fs = std::filesystem;
using tmux_test::HaveTmux;
using web_test::Browser;
using web_test::Bridge;
using web_test::ListeningOn;
using web_test::Reply;

// The sysop's console: build/slx at an 80 x 25 tmux window, in a parent door's directory with
// the three-move grids and Mary's record, COM1 on the endpoint given.
class SysopConsole : public slx_terminal::RemoteCall {
 public:
  void StartOn(const std::string& com1) { Start("SLX_COM1=" + com1); }
  std::string Log() { return slx_directory::ReadFile(Path("puz/SLX.LOG")); }
};

// A row as both screens are read back: tmux leaves out the blanks at a row's end, xterm only
// the cells never written.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string Dump(const std::string& title, const std::vector<std::string>& rows) {
  std::string s = title + ":\n";
  for (const std::string& r : rows) s += "|" + r + "\n";
  return s;
}

struct Line {
  const char* Name;
  const char* Endpoint;  // after listen:127.0.0.1:PORT
  const char* Page;      // the page's settings
};

void PrintTo(const Line& line, std::ostream* os) { *os << line.Name; }

class BrowserCall : public testing::TestWithParam<Line> {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // a driver that died answers no more, it does not end the test
    ASSERT_TRUE(HaveTmux()) << "tmux is not installed (scripts/bootstrap installs it)";
    ASSERT_TRUE(fs::exists(fs::path(SLX_BUILD_DIR) / "web/www/page.js")) << "the web page is not built";
    const uint16_t port = slx_process::FreePort();
    sysop.StartOn("listen:127.0.0.1:" + std::to_string(port) + GetParam().Endpoint);
    ASSERT_TRUE(sysop.WaitFor([&] { return ListeningOn(port); })) << sysop.Screen();
    const std::string bridgeError =
        bridge.Start("127.0.0.1:" + std::to_string(port), (sysop.Dir() / "websockify.log").string());
    ASSERT_EQ(bridgeError, "");
    ASSERT_EQ(browser.Start(), "");
    Reply open = browser.Command("open " + bridge.Address(GetParam().Page));
    ASSERT_TRUE(open.Ok) << "the browser did not open the page: " << open.Error;
  }

  // Waits until the page shows the text; the failure names what it showed.
  testing::AssertionResult PageShows(const std::string& text) {
    Reply r = browser.Command("wait 10 " + text);
    if (r.Ok) return testing::AssertionSuccess();
    return testing::AssertionFailure() << r.Error;
  }
  testing::AssertionResult Do(const std::string& command) {
    Reply r = browser.Command(command);
    if (r.Ok) return testing::AssertionSuccess();
    return testing::AssertionFailure() << command << ": " << r.Error;
  }

  // "" when the page's rows first..last equal the sysop's (given a few seconds to agree, as the
  // two screens are drawn apart), else both screens. The first that differ ends the test, well
  // within its time limit.
  std::string Compare(int first = 1, int last = 24, int skip = 0) {
    std::vector<std::string> caller, console;
    auto differ = [&] {
      Reply r = browser.Command("rows");
      if (!r.Ok) return true;
      caller = r.Data;
      caller.resize(25);
      console = sysop.Rows(25);
      for (int row = first; row <= last; ++row)
        if (row != skip && Trimmed(caller[size_t(row - 1)]) != Trimmed(console[size_t(row - 1)])) return true;
      return false;
    };
    if (!sysop.WaitFor([&] { return !differ(); }))
      return Dump("the page", caller) + Dump("the sysop's console", console);
    return "";
  }

  SysopConsole sysop;
  Bridge bridge;
  Browser browser;
};

TEST_P(BrowserCall, AWholeCallLooksAsOnTheConsole) {
  ASSERT_TRUE(PageShows("Your Choice, Mary?"));
  ASSERT_EQ(Compare(), "") << "menu";
  ASSERT_TRUE(Do("type 1"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(PageShows("Your Command :"));
  ASSERT_EQ(Compare(), "") << "board";
  const fs::path shot = fs::path(SLX_BUILD_DIR) / "web" / (std::string("board-") + GetParam().Name + ".png");
  ASSERT_TRUE(Do("screenshot " + shot.string()));
  EXPECT_GT(fs::file_size(shot), 10000u);

  // The sysop's chat: what the caller types, accented letters too, reaches the console.
  sysop.Keys("F9");
  ASSERT_TRUE(PageShows("(ESC = Exit)"));
  ASSERT_EQ(Compare(1, 24, 23), "") << "chat";  // row 23's "- (ESC = Exit)" is the caller's alone
  ASSERT_TRUE(Do("type Grüße é ½"));
  EXPECT_TRUE(sysop.Shows("Grüße é ½")) << sysop.Screen();
  ASSERT_EQ(Compare(1, 24, 23), "") << "chatting";
  sysop.Keys("Escape");
  ASSERT_TRUE(PageShows("Your Command :"));

  // A up, M down three, L out: arrow keys only.
  ASSERT_TRUE(Do("type a"));
  ASSERT_TRUE(Do("press ArrowUp"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(PageShows("Moves : 1"));
  ASSERT_EQ(Compare(), "") << "board after a move";
  ASSERT_TRUE(Do("type m"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Do("press ArrowDown"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(PageShows("Moves : 2"));
  ASSERT_TRUE(Do("type l"));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Do("press ArrowRight"));
  ASSERT_TRUE(PageShows("You finished this grid."));
  ASSERT_EQ(Compare(), "") << "finish";

  ASSERT_TRUE(Do("type x"));
  ASSERT_TRUE(PageShows("You can play any grid between"));
  ASSERT_TRUE(Do("type 0"));
  ASSERT_TRUE(Do("press Enter"));
  Reply closed = browser.Command("status 10 Connection closed");
  EXPECT_TRUE(closed.Ok) << closed.Error;
  ASSERT_TRUE(sysop.Ended());
  EXPECT_EQ(sysop.Status(), 0);
  EXPECT_EQ(sysop.Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, BrowserCall,
                         testing::Values(Line{"utf8", ",utf8", ""}, Line{"telnet_utf8", ",telnet,utf8", "telnet"},
                                         Line{"telnet_cp437", ",telnet", "telnet&cp437"},
                                         Line{"telnet_detect_utf8", ",telnet,detect", "telnet"},
                                         Line{"telnet_detect_cp437", ",telnet,detect", "telnet&cp437"}),
                         [](const testing::TestParamInfo<Line>& i) { return std::string(i.param.Name); });

// The help's four pages, the third written at row 24 as the screen scrolls there: the page's
// rows 1-24 equal the sysop's at each pause, on the page's own 24 rows and on 25 rows told over
// telnet (the line then gives the page a scroll region of rows 1-24).
class BrowserHelp : public BrowserCall {};

TEST_P(BrowserHelp, ReadsAsTheSysopsRowsAtEveryPause) {
  ASSERT_TRUE(PageShows("Your Choice, Mary?"));
  Reply rows = browser.Command("rows");
  ASSERT_TRUE(rows.Ok) << rows.Error;
  EXPECT_EQ(rows.Data.size(), std::string(GetParam().Page).find("rows=25") != std::string::npos ? 25u : 24u);
  ASSERT_TRUE(Do("type 1"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(PageShows("Your Command :"));
  ASSERT_TRUE(Do("type ?"));
  for (const char* end : {"puzzles get harder.", "No lifting of blocks off the grid surface!",
                          "Try the Training Levels first!", "start where you left off."}) {
    ASSERT_TRUE(PageShows(end));
    ASSERT_TRUE(PageShows("<PAUSE>"));
    ASSERT_EQ(Compare(), "") << "the pause after \"" << end << "\"";
    ASSERT_TRUE(Do("press Space"));
  }
  ASSERT_TRUE(PageShows("Your Command :"));
  ASSERT_TRUE(Do("type x"));
  ASSERT_TRUE(PageShows("You can play any grid between"));
  ASSERT_TRUE(Do("type 0"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(sysop.Ended());
  EXPECT_EQ(sysop.Status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, BrowserHelp,
                         testing::Values(Line{"utf8_24_rows", ",utf8", ""},
                                         Line{"telnet_25_rows", ",telnet,utf8", "telnet&rows=25"}),
                         [](const testing::TestParamInfo<Line>& i) { return std::string(i.param.Name); });

// In front of a BBS: the BBS has asked the page its window's size, and a door it then starts on
// the same line asks again. The page tells it again, without a second WILL (which would loop).
TEST(PageTelnet, TellsItsWindowSizeAgainWhenAskedAgain) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(fs::exists(fs::path(SLX_BUILD_DIR) / "web/www/page.js")) << "the web page is not built";
  // The BBS: a listening socket on the loopback the bridge connects to.
  int bbs = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(bbs, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(bbs, 1), 0);
  ASSERT_EQ(getsockname(bbs, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const fs::path log = fs::temp_directory_path() / slx_directory::UniqueName("slx-page-telnet.log");
  Bridge bridge;
  ASSERT_EQ(bridge.Start("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), log.string()), "");
  Browser browser;
  ASSERT_EQ(browser.Start(), "");
  Reply open = browser.Command("open " + bridge.Address("telnet&rows=25"));
  ASSERT_TRUE(open.Ok) << open.Error;
  pollfd p{bbs, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "the page did not connect";
  int line = accept(bbs, nullptr, nullptr);
  ASSERT_GE(line, 0);
  const std::string doNaws = "\xff\xfd\x1f", willNaws = "\xff\xfb\x1f";
  const std::string size = "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0";  // 80 x 25
  std::string got;
  // What the page sends until it holds `count` copies of the size (or the time is up).
  auto sizes = [&](size_t count) {
    auto told = [&] {
      size_t n = 0;
      for (size_t at = got.find(size); at != std::string::npos; at = got.find(size, at + 1)) ++n;
      return n;
    };
    support::WaitUntil([&] {
      char buf[256];
      ssize_t n = recv(line, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, size_t(n));
      return told() >= count;
    }, 10, std::chrono::milliseconds(5));
    return told();
  };
  lines_test::WriteAll(line, std::vector<uint8_t>(doNaws.begin(), doNaws.end()));
  EXPECT_EQ(sizes(1), 1u) << testing::PrintToString(got);
  EXPECT_NE(got.find(willNaws), std::string::npos);
  lines_test::WriteAll(line, std::vector<uint8_t>(doNaws.begin(), doNaws.end()));  // the door's
  EXPECT_EQ(sizes(2), 2u) << testing::PrintToString(got);
  EXPECT_EQ(got.find(willNaws, got.find(willNaws) + 1), std::string::npos) << testing::PrintToString(got);
  close(line);
  close(bbs);
  std::error_code ec;
  fs::remove(log, ec);
}

// The caller closes the tab in the middle of a grid: the door sees the carrier drop, writes its
// log line and ends with exit code 0.
class ClosingTheTab : public BrowserCall {};

TEST_P(ClosingTheTab, EndsTheCallAsAHangUp) {
  ASSERT_TRUE(PageShows("Your Choice, Mary?"));
  ASSERT_TRUE(Do("type 1"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(PageShows("Your Command :"));
  ASSERT_TRUE(Do("type a"));
  ASSERT_TRUE(PageShows("Moving Block A"));
  ASSERT_TRUE(Do("close"));
  ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
  EXPECT_EQ(sysop.Status(), 0);
  const std::string log = sysop.Log();
  EXPECT_TRUE(slx_process::LoggedALostCarrier(log))
      << log;
}

INSTANTIATE_TEST_SUITE_P(Lines, ClosingTheTab, testing::Values(Line{"utf8", ",utf8", ""}),
                         [](const testing::TestParamInfo<Line>& i) { return std::string(i.param.Name); });

}  // namespace
