// Many callers at once through make web's script (scripts/web): three visitors in tabs of a
// headless Chromium and two telnet callers (one terminal UTF-8, one code page 437, both asked),
// each a call of its own. Each plays its own grid to the end, moves taken in turn; one closing
// its tab disturbs none of the others; each call and its bridge end as their caller leaves;
// stopping the script with callers still in it leaves nothing running.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <deque>
#include <filesystem>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/far_end.h"
#include "tests/support/grid_keys.h"
#include "tests/support/process_tree.h"
#include "tests/support/shell.h"
#include "tests/support/slx_process.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;

// Seconds for each step of a visitor: five calls, three browsers and their bridges share the
// machine with the rest of the tests, and a loaded two-core machine is slow to start them.
constexpr int Patience = 30;
using far_end::FarEnd;
using web_test::Browser;
using web_test::Reply;

const fs::path Build = SLX_BUILD_DIR;

// The bridges to the calls' port: websockify's processes that hold a connection to it (those that
// serve the page's files over HTTP hold none).
std::vector<pid_t> BridgesTo(uint16_t port) {
  std::set<std::string> sockets;  // "socket:[inode]" of the connections to the port
  for (const web_test::TcpSocket& s : web_test::TcpSockets())
    if (s.State == "01" && s.RemotePort == port) sockets.insert("socket:[" + s.Inode + "]");
  std::vector<pid_t> bridges;
  for (const process_tree::Process& p : process_tree::Descendants()) {
    if (p.Name != "websockify") continue;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(p.Pid) + "/fd", ec))
      if (sockets.count(fs::read_symlink(fd.path(), ec).string())) {
        bridges.push_back(p.Pid);
        break;
      }
  }
  return bridges;
}

struct TelnetCaller {
  int Fd = -1;
  std::unique_ptr<FarEnd> End;
};

class Visitors : public testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(process_tree::AdoptOrphans());
    for (const char* c : {"websockify", "systemd-socket-activate", "node"})
      ASSERT_TRUE(web_test::HaveCommand(c)) << c << " is not installed (scripts/bootstrap installs it)";
    page_ = slx_process::FreePort();
    calls_ = slx_process::FreePort();
    telnet_ = slx_process::FreePort();
    dir_ = fs::temp_directory_path() / slx_directory::UniqueName("slx-visitors");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    script_ = fork();
    if (script_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      setenv("BUILD", Build.c_str(), 1);
      setenv("WEB_ADDRESS", Address(page_).c_str(), 1);
      setenv("WEB_DOOR", Address(calls_).c_str(), 1);
      setenv("WEB_TELNET", Address(telnet_).c_str(), 1);
      setenv("WEB_DIR", dir_.c_str(), 1);
      const std::string script = std::string(SLX_SOURCE_DIR) + "/scripts/web";
      execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(support::WaitUntil([&] { return Said().find("web: Ctrl-C stops") != std::string::npos; }, 20))
        << "scripts/web did not start: " << said_;
    ASSERT_EQ(browser_.Start(), "");
  }

  void TearDown() override {
    if (script_ > 0 && !ended_) Stop();
    // What a failed test leaves of the script's processes is killed.
    for (const process_tree::Process& p : process_tree::Descendants())
      if (p.Name != "node" && p.Name.rfind("chrom", 0) != 0) kill(p.Pid, SIGKILL);
    if (script_ > 0 && !ended_) waitpid(script_, nullptr, 0);
    process_tree::ReapOrphans();
    if (output_ >= 0) close(output_);
    for (TelnetCaller& c : telnet_callers_)
      if (c.Fd >= 0) close(c.Fd);
  }

  static std::string Address(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

  // What the script has said so far.
  const std::string& Said() {
    said_ += lines_test::ReadAvailableText(output_);
    return said_;
  }

  // Ends the script as a sysop does (SIGTERM, as Ctrl-C's SIGINT), and waits for it.
  int Stop() {
    kill(script_, SIGTERM);
    bool exited = false;
    int status = -1;
    support::WaitUntil([&] {
      status = slx_process::WaitForExit(script_, 0.05, exited);
      return exited;
    }, Patience);
    ended_ = exited;
    return status;
  }

  // A new visitor in a tab of its own, at the menu.
  testing::AssertionResult Visit() {
    Reply r = browser_.Command("open http://" + Address(page_) + "/");
    if (!r.Ok) return testing::AssertionFailure() << "the page did not open: " << r.Error;
    return Shows("Your Choice, Guest?");
  }
  testing::AssertionResult Do(const std::string& command) {
    Reply r = browser_.Command(command);
    if (r.Ok) return testing::AssertionSuccess();
    return testing::AssertionFailure() << command << ": " << r.Error;
  }
  testing::AssertionResult Shows(const std::string& text) { return Do("wait " + std::to_string(Patience) + " " + text); }
  testing::AssertionResult Tab(int n) { return Do("tab " + std::to_string(n)); }

  // A telnet caller at the menu, its terminal one of UTF-8 or code page 437.
  TelnetCaller& Telnet(sim::Charset charset) {
    TelnetCaller& c = telnet_callers_.emplace_back();
    c.Fd = far_end::ConnectLoopback(telnet_, 10);
    c.End = std::make_unique<FarEnd>(c.Fd, true, charset);
    return c;
  }

  // Types a move's keys: in a tab its letters, then Enter where the move has one.
  testing::AssertionResult TypeInTab(std::string keys) {
    const bool enter = !keys.empty() && keys.back() == '\r';
    if (enter) keys.pop_back();
    if (auto typed = Do("type " + keys); !typed) return typed;
    return enter ? Do("press Enter") : testing::AssertionSuccess();
  }

  // True once root's descendants hold this many processes of the name.
  bool Running(const std::string& name, int n) {
    return support::WaitUntil([&] { return process_tree::Count(name) == n; }, Patience);
  }

  // Waits until one of the bridges has ended, its process gone, and the others still bridge;
  // bridges becomes the rest.
  bool OneBridgeEnds(std::vector<pid_t>& bridges) {
    return support::WaitUntil([&] {
      const std::vector<pid_t> now = BridgesTo(calls_);
      std::vector<pid_t> ended;
      for (pid_t b : bridges)
        if (std::find(now.begin(), now.end(), b) == now.end()) ended.push_back(b);
      if (ended.size() != 1 || now.size() + 1 != bridges.size()) return false;
      for (const process_tree::Process& p : process_tree::Descendants())
        if (p.Pid == ended[0]) return false;
      bridges = now;
      return true;
    }, Patience);
  }

  uint16_t page_ = 0, calls_ = 0, telnet_ = 0;
  fs::path dir_;  // the script's WEB_DIR
  pid_t script_ = -1;
  bool ended_ = false;
  int output_ = -1;
  std::string said_;
  Browser browser_;
  std::deque<TelnetCaller> telnet_callers_;  // a deque: callers stay where they are as more come
};

TEST_F(Visitors, FiveAtOncePlayTheirOwnGridsAndEachCallEndsWithItsCaller) {
  // Three visitors in tabs 1-3, callers 1-3; two telnet callers, callers 4 and 5.
  for (int tab = 1; tab <= 3; ++tab) ASSERT_TRUE(Visit()) << "visitor " << tab;
  TelnetCaller& utf8 = Telnet(sim::Charset::Utf8);
  TelnetCaller& cp437 = Telnet(sim::Charset::Cp437);
  FarEnd* telnet[2] = {utf8.End.get(), cp437.End.get()};
  for (FarEnd* t : telnet) ASSERT_TRUE(t->Sees("Your Choice, Guest?", Patience)) << t->Screen();
  ASSERT_TRUE(Running("slx", 5)) << process_tree::Names();
  std::vector<pid_t> bridges;
  ASSERT_TRUE(support::WaitUntil([&] { return (bridges = BridgesTo(calls_)).size() == 3; }, Patience))
      << process_tree::Names();

  // Caller k plays grid k, each its own board, one move of each in turn.
  std::vector<std::vector<std::string>> moves;
  for (int k = 1; k <= 5; ++k) {
    moves.push_back(grid_keys::KeysOfGrid((Build / "gridtool").string(), (Build / "dist/GRID.DAT").string(), k));
    ASSERT_FALSE(moves.back().empty()) << "no solution of grid " << k;
    const std::string grid = std::to_string(k);
    if (k <= 3) {
      ASSERT_TRUE(Tab(k));
      ASSERT_TRUE(TypeInTab(grid + "\r"));
      ASSERT_TRUE(Shows("Grid  : " + grid));
    } else {
      telnet[k - 4]->Type(grid + "\r");
      ASSERT_TRUE(telnet[k - 4]->Sees("Grid  : " + grid, Patience)) << telnet[k - 4]->Screen();
    }
  }
  for (size_t move = 0; move < 10; ++move)
    for (int k = 1; k <= 5; ++k) {
      if (move >= moves[size_t(k - 1)].size()) continue;
      const std::string& keys = moves[size_t(k - 1)][move];
      if (k <= 3) {
        ASSERT_TRUE(Tab(k));
        ASSERT_TRUE(TypeInTab(keys));
      } else {
        telnet[k - 4]->Type(keys);
      }
    }
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE("caller " + std::to_string(k));
    const std::string board = "Grid  : " + std::to_string(k);
    const std::string count = "Moves : " + std::to_string(moves[size_t(k - 1)].size());
    if (k <= 3) {
      ASSERT_TRUE(Tab(k));
      ASSERT_TRUE(Shows("You finished this grid."));
      Reply rows = browser_.Command("rows");
      ASSERT_TRUE(rows.Ok) << rows.Error;
      std::string screen;
      for (const std::string& r : rows.Data) screen += r + "\n";
      EXPECT_NE(screen.find(board), std::string::npos) << screen;
      EXPECT_NE(screen.find(count), std::string::npos) << screen;
    } else {
      FarEnd* t = telnet[k - 4];
      ASSERT_TRUE(t->Sees("You finished this grid.", Patience)) << t->Screen();
      EXPECT_NE(t->Screen().find(board), std::string::npos) << t->Screen();
      EXPECT_NE(t->Screen().find(count), std::string::npos) << t->Screen();
    }
  }

  // Visitor 2 closes the tab: that call ends as a hang-up, with its line in the log, and its
  // bridge with it; the others play on.
  ASSERT_TRUE(Tab(2));
  ASSERT_TRUE(Do("close"));
  ASSERT_TRUE(Running("slx", 4)) << process_tree::Names();
  ASSERT_TRUE(OneBridgeEnds(bridges)) << process_tree::Names();
  EXPECT_TRUE(support::WaitUntil(
      [&] { return slx_process::LoggedALostCarrier(slx_directory::ReadFile(dir_ / "door/SLX.LOG")); }, 5))
      << slx_directory::ReadFile(dir_ / "door/SLX.LOG");
  for (int tab : {1, 3}) {
    ASSERT_TRUE(Tab(tab));
    ASSERT_TRUE(Do("type x"));
    ASSERT_TRUE(Shows("You can play any grid between")) << "visitor " << tab;
  }
  for (FarEnd* t : telnet) {
    t->Type("x");
    ASSERT_TRUE(t->Sees("You can play any grid between", Patience)) << t->Screen();
  }

  // Callers leave at the menu: the telnet caller's line closes and its call ends; the visitor's
  // page says so and its call and bridge end.
  telnet[0]->Type("0\r");
  ASSERT_TRUE(telnet[0]->Closed(Patience)) << telnet[0]->Screen();
  ASSERT_TRUE(Running("slx", 3)) << process_tree::Names();
  ASSERT_TRUE(Tab(1));
  ASSERT_TRUE(TypeInTab("0\r"));
  ASSERT_TRUE(Do("status " + std::to_string(Patience) + " Connection closed"));
  ASSERT_TRUE(Running("slx", 2)) << process_tree::Names();
  ASSERT_TRUE(OneBridgeEnds(bridges)) << process_tree::Names();
}

// The bridge serves the page's directory and nothing else: not the door's directory or the logs
// beside it in WEB_DIR, nor the build around the page.
TEST_F(Visitors, TheBridgeServesThePageAndNothingElse) {
  auto Get = [&](const std::string& path) {
    return support::Shell("curl -s -o /dev/null -w '%{http_code}' --path-as-is http://" + Address(page_) + path);
  };
  EXPECT_EQ(Get("/"), "200");
  EXPECT_EQ(Get("/page.js"), "200");
  const std::string page = support::Shell("curl -s http://" + Address(page_) + "/");
  EXPECT_NE(page.find("<html"), std::string::npos) << page;
  EXPECT_EQ(page.find("Directory listing"), std::string::npos) << page;
  for (const char* path : {"/door/GRID.DAT", "/door/SLX.LOG", "/calls.log", "/websockify.log", "/../door/GRID.DAT",
                           "/www/page.js", "/slx-door", "/dist/GRID.DAT", "/../../slx-door"})
    EXPECT_EQ(Get(path), "404") << path;
}

TEST_F(Visitors, StoppingTheScriptEndsEveryCallAndLeavesNothingRunning) {
  ASSERT_TRUE(Visit());
  ASSERT_TRUE(TypeInTab("1\r"));
  ASSERT_TRUE(Shows("Your Command :"));
  FarEnd* caller = Telnet(sim::Charset::Utf8).End.get();
  ASSERT_TRUE(caller->Sees("Your Choice, Guest?", Patience)) << caller->Screen();
  ASSERT_TRUE(Running("slx", 2)) << process_tree::Names();

  std::vector<process_tree::Process> started = process_tree::Descendants(script_);
  ASSERT_EQ(Stop(), 128 + SIGTERM) << Said();
  EXPECT_TRUE(caller->Closed(Patience)) << caller->Screen();
  ASSERT_TRUE(Do("status " + std::to_string(Patience) + " Connection closed"));
  for (const char* name : {"slx", "slx-door", "websockify", "systemd-socket-", "bash"})
    EXPECT_TRUE(Running(name, 0)) << name << ": " << process_tree::Names();
  // Nor anything else the script started.
  std::string left;
  EXPECT_TRUE(support::WaitUntil([&] {
    left.clear();
    for (const process_tree::Process& now : process_tree::Descendants())
      for (const process_tree::Process& then : started)
        if (now.Pid == then.Pid) left += now.Name + " " + std::to_string(now.Pid) + " ";
    return left.empty();
  }, Patience)) << left << "is left running";
}

}  // namespace
