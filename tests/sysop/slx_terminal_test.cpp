// The sysop's side of a local call of the built program at a real terminal: build/slx in an
// 80 x 25 tmux window. Row 25 shows the caller, the program and the time left; F1 the key list;
// F9 opens the chat over the board and ESC brings the board back; F10 ends the call with its
// message and log line, and the terminal is handed back as it was. Skipped without tmux.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/game/grid_fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class Terminal {
 public:
  Terminal() {
    static int count = 0;
    std::string name = "slx-sysop-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    dir_ = fs::temp_directory_path() / name;
    socket_ = name;
    fs::create_directories(dir_ / "puz/slx");
    fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx", dir_ / "puz/slx/slx");
    WriteFile(dir_ / "puz/slx/INFO.1",
              "Joe Sysop\r\nMary Smith\r\n0\r\n0\r\n0\r\n60\r\n1\r\nTest BBS\r\n\r\n\r\n0\r\n\r\n");
    WriteFile(dir_ / "puz/GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid()}));
    WriteFile(dir_ / "puz/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, 2));
  }
  ~Terminal() {
    Tmux("kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& relative) const { return dir_ / relative; }

  void Start() {
    const std::string d = dir_.string();
    const std::string script = "stty -g > " + d + "/before; cd " + d + "/puz/slx && ./slx; echo \\$? > " + d +
                               "/status.tmp; stty -g > " + d + "/after; mv " + d + "/status.tmp " + d +
                               "/status; sleep 600";
    Tmux("-f /dev/null new-session -d -s call -x 80 -y 25 \"sh -c '" + script + "'\"");
    Tmux("set-option -t call status off");
  }
  std::string Tmux(const std::string& args) { return Shell("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
  std::string Screen() { return Tmux("capture-pane -p -t call"); }
  // Row 1-25 of the window.
  std::string Row(int row) {
    std::istringstream lines(Screen());
    std::string line;
    for (int r = 1; r <= row && std::getline(lines, line); ++r) {
    }
    return line;
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t call " + keys); }
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  bool Shows(const std::string& text) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }
  bool RowShows(int row, const std::string& text) {
    return WaitFor([&] { return Row(row).find(text) != std::string::npos; });
  }
  bool Ended() {
    return WaitFor([&] { return fs::exists(dir_ / "status"); });
  }
  int Status() { return std::atoi(ReadFile(dir_ / "status").c_str()); }
  std::string SettingsBefore() { return ReadFile(dir_ / "before"); }
  std::string SettingsAfter() { return ReadFile(dir_ / "after"); }

 private:
  fs::path dir_;
  std::string socket_;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TEST(SysopAtATerminal, StatusLineKeysChatAndKickOff) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Terminal t;
  t.Start();
  ASSERT_TRUE(t.Shows("Your Choice, Mary?")) << t.Screen();
  ASSERT_TRUE(t.RowShows(25, "  60:00") || t.RowShows(25, "  59:5")) << t.Screen();
  std::string status = t.Row(25);
  EXPECT_EQ(status.substr(0, 10), "Mary Smith");
  EXPECT_EQ(status.substr(36, 6), "SLX .5");

  t.Keys("F1");
  ASSERT_TRUE(t.RowShows(25, "F1 Help, F2 Node, F3 Gantry, F7 +1, F8 -1, F9 Chat, F10 Bye")) << t.Screen();

  t.Keys("1 Enter");
  ASSERT_TRUE(t.Shows("Your Command :")) << t.Screen();
  std::string board = t.Screen();
  t.Keys("F9");
  ASSERT_TRUE(t.RowShows(23, "(Ctl+W = Clear Window)")) << t.Screen();
  EXPECT_NE(t.Row(1).find("Joe"), std::string::npos);
  EXPECT_NE(t.Row(12).find("Mary"), std::string::npos);
  t.Keys("hello");
  ASSERT_TRUE(t.RowShows(3, "hello")) << t.Screen();
  t.Keys("Escape");
  ASSERT_TRUE(t.Shows("Your Command :")) << t.Screen();
  // The board as it was, every row but the status line (its clock goes on).
  ASSERT_TRUE(t.WaitFor([&] {
    std::string now = t.Screen();
    return now.substr(0, now.rfind('\n', now.size() - 2)) == board.substr(0, board.rfind('\n', board.size() - 2));
  })) << t.Screen();

  t.Keys("F10");
  ASSERT_TRUE(t.Shows("**** Kicked off by Sysop ****!")) << t.Screen();
  ASSERT_TRUE(t.Ended()) << t.Screen();
  EXPECT_EQ(t.Status(), 0);
  std::string log = ReadFile(t.Path("puz/SLX.LOG"));
  EXPECT_EQ(log.substr(0, 2), "> ");
  EXPECT_NE(log.find(" SLX Node 1 Newcomer **** Kicked off by Sysop ****!\r\n"), std::string::npos) << log;
  EXPECT_FALSE(t.SettingsBefore().empty());
  EXPECT_EQ(t.SettingsAfter(), t.SettingsBefore());
}

}  // namespace
