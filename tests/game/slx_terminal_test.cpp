// The built program at a real terminal: build/slx in an 80 x 25 tmux window on a prepared
// parent-door directory, a grid solved by typing its moves, then 0 to quit: exit code 0 and
// the terminal's settings as they were. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "grid_fixtures.h"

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

// A parent door's directory with the program in its subdirectory, and a tmux window that runs
// the program there once Start is called.
class Call {
 public:
  Call() {
    static int count = 0;
    dir_ = fs::temp_directory_path() / ("slx-call-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    socket_ = "slx-call-" + std::to_string(getpid()) + "-" + std::to_string(count);
    fs::create_directories(dir_ / "puz/slx");
    fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx", dir_ / "puz/slx/slx");
    const char* info[12] = {"Joe Sysop", "Mary Smith", "0", "0", "0", "60", "1", "Test BBS", "", "", "0", ""};
    std::string text;
    for (const char* line : info) text += std::string(line) + "\r\n";
    WriteFile(dir_ / "puz/slx/INFO.1", text);
  }
  ~Call() {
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

struct Move {
  char Letter;
  int Cells;  // signed: right or down is positive
};

// Plays grid 1 of the call's files with the moves, each the block's letter and its slide in
// arrow or number keys, and checks the finish, the panel's move count and the way out.
void PlayAndQuit(Call& call, const std::vector<Move>& moves) {
  const std::string grids = ReadFile(call.Path("puz/GRID.DAT"));
  ASSERT_GE(grids.size(), 2u * sizeof(GridRecord));
  GridRecord grid;
  std::memcpy(&grid, grids.data() + sizeof(GridRecord), sizeof grid);

  call.Start();
  ASSERT_TRUE(call.Shows("Your Choice, Mary?")) << call.Screen();
  call.Keys("1 Enter");
  ASSERT_TRUE(call.Shows("Your Command :")) << call.Screen();
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const bool vertical = grid.Blocks[m.Letter - 'A'].Vertical != 0;
    // Arrow keys and number keys alike, alternating by move.
    const char* key = vertical ? (m.Cells > 0 ? (i % 2 ? "Down" : "2") : (i % 2 ? "Up" : "8"))
                               : (m.Cells > 0 ? (i % 2 ? "Right" : "6") : (i % 2 ? "Left" : "4"));
    std::string keys = std::string(1, m.Letter);
    for (int n = 0; n < std::abs(m.Cells); ++n) keys += std::string(" ") + key;
    // The red block's last move takes it out: move mode ends by itself.
    if (i + 1 < moves.size()) keys += " Enter";
    call.Keys(keys);
    const std::string count = "Moves : " + std::to_string(i + 1);
    ASSERT_TRUE(call.Shows(count)) << "move " << i + 1 << "\n" << call.Screen();
  }
  ASSERT_TRUE(call.Shows("You finished this grid.")) << call.Screen();
  EXPECT_TRUE(call.Shows("Moves : " + std::to_string(moves.size()) + "\n"));
  call.Keys("x");
  ASSERT_TRUE(call.Shows("You can play any grid between")) << call.Screen();
  call.Keys("0 Enter");
  ASSERT_TRUE(call.Ended()) << call.Screen();
  EXPECT_EQ(call.Status(), 0);
  EXPECT_FALSE(call.SettingsBefore().empty());
  EXPECT_EQ(call.SettingsAfter(), call.SettingsBefore());
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TEST(SlxAtATerminal, AGridSolvedThenQuit) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Call call;
  WriteFile(call.Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid()}));
  WriteFile(call.Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 2));
  PlayAndQuit(call, {{'A', -1}, {'M', 3}, {'L', 6}});
}

// With the grid tool: generated grids, and grid 1 played by the tool's optimal solution.
TEST(SlxAtATerminal, AGeneratedGridSolvedByTheGridToolsSolution) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const fs::path tool = fs::path(SLX_BUILD_DIR) / "gridtool";
  if (!fs::exists(tool)) GTEST_SKIP() << "build/gridtool is not built";
  Call call;
  const std::string grids = call.Path("puz/GRID.DAT").string();
  ASSERT_EQ(std::system((tool.string() + " generate --count 8 --seed 7 " + grids + " >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool.string() + " player " + call.Path("puz/PLAYER.DAT").string() +
                         " --name Mary --speed 1 --reached 9 >/dev/null")
                            .c_str()),
            0);
  std::vector<Move> moves;
  std::istringstream solution(Shell(tool.string() + " solve " + grids + " 1"));
  std::string letter;
  int cells;
  while (solution >> letter >> cells) moves.push_back({letter[0], cells});
  ASSERT_FALSE(moves.empty());
  PlayAndQuit(call, moves);
}

}  // namespace
