// Signals from the BBS to the built program during a local call at a real terminal (build/slx
// in an 80 x 25 tmux window): SIGTERM, SIGHUP and SIGINT at the grid menu, in a grid, in the
// help and in the sysop's chat. Each ends the program through its exit chain (exit status 128
// plus the signal's number) with the terminal handed back as found: its settings, the normal
// screen, the cursor shown. Skipped without tmux.
#include <gtest/gtest.h>

#include <signal.h>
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

// The program in a tmux window of its own, with the parent door's files beside it.
class Window {
 public:
  Window() {
    static int count = 0;
    std::string name = "slx-signals-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    dir_ = fs::temp_directory_path() / name;
    socket_ = name;
    fs::create_directories(dir_ / "puz/slx");
    fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx", dir_ / "puz/slx/slx");
    WriteFile(dir_ / "puz/slx/INFO.1",
              "Joe Sysop\r\nMary Smith\r\n0\r\n0\r\n0\r\n60\r\n1\r\nTest BBS\r\n\r\n\r\n0\r\n\r\n");
    WriteFile(dir_ / "puz/GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid()}));
    WriteFile(dir_ / "puz/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, 2));
    const std::string d = dir_.string();
    // The shell that starts the program becomes it, so its process id is the program's.
    const std::string script = "ulimit -c 0; stty -g > " + d + "/before; cd " + d + "/puz/slx && sh -c \\\"echo \\\\\\$\\\\\\$ > " + d +
                               "/pid; exec ./slx\\\"; echo \\$? > " + d + "/status.tmp; stty -g > " + d + "/after; mv " + d +
                               "/status.tmp " + d + "/status; sleep 600";
    Tmux("-f /dev/null new-session -d -s call -x 80 -y 25 \"sh -c '" + script + "'\"");
    Tmux("set-option -t call status off");
  }
  ~Window() {
    Tmux("kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Tmux(const std::string& args) { return Shell("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
  std::string Screen() { return Tmux("capture-pane -p -t call"); }
  std::string Display(const std::string& format) {
    std::string s = Tmux("display-message -p -t call '" + format + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t call " + keys); }
  // Waits (up to 10 seconds) for something the program does.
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
  int Pid() { return std::atoi(ReadFile(dir_ / "pid").c_str()); }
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

// Where in the call the signal comes: the keys that lead there and what then shows.
struct Place {
  const char* Name;
  const char* Keys;
  const char* Shows;
};
const Place Places[] = {
    {"Menu", "", "Your Choice, Mary?"},
    {"Grid", "1 Enter", "Your Command :"},
    {"Help", "1 Enter ?", "The Object:"},
    {"Chat", "1 Enter F9", "(Ctl+W = Clear Window)"},
};
struct Sig {
  const char* Name;
  int Number;
};
const Sig Signals[] = {{"Sigterm", SIGTERM}, {"Sighup", SIGHUP}, {"Sigint", SIGINT}};

class LocalSignal : public testing::TestWithParam<std::tuple<Place, Sig>> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(LocalSignal, EndsThroughTheExitChainWithTheTerminalHandedBack) {
  const auto& [place, sig] = GetParam();
  Window w;
  ASSERT_TRUE(w.Shows("Your Choice, Mary?")) << w.Screen();
  if (*place.Keys) {
    // One key at a time, each after the program has taken the one before.
    std::istringstream keys(place.Keys);
    std::string key;
    while (keys >> key) {
      w.Keys(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ASSERT_TRUE(w.Shows(place.Shows)) << w.Screen();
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

}  // namespace
