// The built program at a real terminal: build/slx in an 80 x 25 tmux window of its own, run in a
// parent door's directory with the info file of a local call by Mary Smith (the test writes the
// grid and player files it wants). What tmux shows is read back as text, keys are typed with
// send-keys, and the terminal's settings (stty -g) are kept from before the start and after the
// end. Tests skip themselves where tmux is not installed.
#pragma once
#include <filesystem>
#include <string>

#include "tests/support/grid_fixtures.h"
#include "tests/support/slx_directory.h"
#include "tests/support/tmux_window.h"

namespace slx_terminal {

namespace fs = std::filesystem;

using slx_directory::ReadFile;
using slx_directory::WriteFile;
using tmux_test::HaveTmux;
using tmux_test::Shell;

// A parent door's directory with the program in its subdirectory (a local call unless told),
// and a tmux window that runs the program there once Start is called.
class Call : public tmux_test::Window {
 public:
  explicit Call(slx_directory::Line line = slx_directory::Line::Local) : Window("slx-call") {
    slx_directory::PlaceProgram(Dir(), line);
  }
  fs::path Path(const std::string& relative) const { return Dir() / relative; }

  // The shell that starts the program becomes it, so the process id it writes is the program's.
  // Settings are variables set for it (SLX_COM1=...); term is the window's TERM (tmux's own
  // when empty); via, when given, is a program that runs it (via ./slx).
  void Start(const std::string& settings = "", const std::string& term = "", const std::string& via = "") {
    const std::string d = Dir().string();
    Window::Start("cd " + d + "/puz/slx && " + settings + " sh -c \\\"echo \\\\\\$\\\\\\$ > " + d + "/pid; exec " + via + (via.empty() ? "" : " ") + "./slx\\\"",
                  80, 25, term);
  }
};

// A call on COM1 by Mary, who has completed both of the two three-move grids there: the
// program as the sysop's console, its caller on the line its settings name.
class RemoteCall : public Call {
 public:
  RemoteCall() : Call(slx_directory::Line::Com1) {
    WriteFile(Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid(1), fixture::ThreeMoveGrid(2)}));
    WriteFile(Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 3));
  }
};

}  // namespace slx_terminal
