// The built program at a real terminal: build/slx in an 80 x 25 tmux window of its own, run in a
// parent door's directory with the info file of a local call by Mary Smith (the test writes the
// grid and player files it wants). What tmux shows is read back as text, keys are typed with
// send-keys, and the terminal's settings (stty -g) are kept from before the start and after the
// end. Tests skip themselves where tmux is not installed.
#pragma once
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

namespace slx_terminal {

namespace fs = std::filesystem;

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A parent door's directory with the program in its subdirectory, and a tmux window that runs
// the program there once Start is called.
class Call {
 public:
  Call() {
    static int count = 0;
    const std::string name = "slx-call-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    dir_ = fs::temp_directory_path() / name;
    socket_ = name;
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

}  // namespace slx_terminal
