// A program at a real terminal for tests: a tmux window on a tmux server of its own, with a
// scratch directory beside it. What tmux shows is read back as text (or with its colours),
// keys are typed with send-keys, and the terminal's settings (stty -g) are kept from before
// the program's start and after its end, with its exit status. Tests skip themselves where
// tmux is not installed (HaveTmux).
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "tests/support/slx_directory.h"
#include "tests/support/shell.h"
#include "tests/support/wait_until.h"

namespace tmux_test {

namespace fs = std::filesystem;

using support::Shell;

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Window {
 public:
  // The scratch directory (named for the test) and the server's socket; nothing runs yet.
  explicit Window(const std::string& name) {
    const std::string unique = slx_directory::UniqueName(name);
    dir_ = fs::temp_directory_path() / unique;
    socket_ = unique;
    fs::create_directories(dir_);
  }
  ~Window() {
    Tmux("kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const fs::path& Dir() const { return dir_; }

  // Runs the shell command in a window of the size given, under the TERM given (tmux's own
  // when empty). TERM is set in the window's own shell, since tmux puts its own in the
  // environment it starts the window with; the file "term" keeps the TERM the command got
  // (PaneTerm). The shell stays after the command's end, so that the window can still be read.
  void Start(const std::string& command, int columns = 80, int rows = 25, const std::string& term = "") {
    const std::string d = dir_.string();
    const std::string setTerm = term.empty() ? "" : "TERM=" + term + "; export TERM; ";
    const std::string script = "ulimit -c 0; " + setTerm + "echo \\$TERM > " + d + "/term; stty -g > " + d +
                               "/before; " + command + "; echo \\$? > " + d + "/status.tmp; stty -g > " + d +
                               "/after; mv " + d + "/status.tmp " + d + "/status; sleep 600";
    Tmux("-f /dev/null new-session -d -s window -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " \"sh -c '" + script + "'\"");
    Tmux("set-option -t window status off");
  }

  std::string Tmux(const std::string& args) { return Shell("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
  // The window as text, and with its colours and attributes as escape sequences.
  std::string Screen() { return Tmux("capture-pane -p -t window"); }
  std::string Capture() { return Tmux("capture-pane -p -e -t window"); }
  // Row 1 to the last of the window.
  std::string Row(int row) {
    std::istringstream lines(Screen());
    std::string line;
    for (int r = 1; r <= row && std::getline(lines, line); ++r) {
    }
    return line;
  }
  // Rows 1 to count ("" for a row the window does not have): 24 are the door's window.
  std::vector<std::string> Rows(int count) {
    std::vector<std::string> rows;
    std::istringstream lines(Screen());
    for (std::string l; int(rows.size()) < count && std::getline(lines, l);) rows.push_back(l);
    rows.resize(size_t(count));
    return rows;
  }
  // A tmux format of the window, such as #{cursor_flag}.
  std::string Display(const std::string& format) {
    std::string s = Tmux("display-message -p -t window '" + format + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t window " + keys); }
  void Resize(int columns, int rows) {
    Tmux("resize-window -t window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  // Waits (up to 10 seconds, or the seconds given) for something the program does; true when
  // it came.
  bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
    return support::WaitUntil(done, seconds, std::chrono::milliseconds(10));
  }
  bool Shows(const std::string& text) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }
  bool RowShows(int row, const std::string& text) {
    return WaitFor([&] { return Row(row).find(text) != std::string::npos; });
  }
  // The program's process id, from the file "pid" of the directory where the command writes it.
  int Pid() { return std::atoi(slx_directory::ReadFile(dir_ / "pid").c_str()); }
  bool Started() {
    return WaitFor([&] { return fs::exists(dir_ / "pid") && Pid() > 0; });
  }
  bool Ended() {
    return WaitFor([&] { return fs::exists(dir_ / "status"); });
  }
  int Status() { return std::atoi(slx_directory::ReadFile(dir_ / "status").c_str()); }
  // The TERM the command was started with.
  std::string PaneTerm() {
    WaitFor([&] { return fs::exists(dir_ / "term"); });
    std::string t = slx_directory::ReadFile(dir_ / "term");
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
  }
  std::string SettingsBefore() { return slx_directory::ReadFile(dir_ / "before"); }
  std::string SettingsAfter() { return slx_directory::ReadFile(dir_ / "after"); }

 private:
  fs::path dir_;
  std::string socket_;
};

}  // namespace tmux_test
