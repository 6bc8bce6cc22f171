// What the consoles' tests share: the door's files for a fake BBS's callers, a call started
// through slx-door with --consoles, slx-console's listing and the command that attaches it in a
// tmux window, and the comparison of the sysop's screen with the caller's.
#pragma once
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/grid_fixtures.h"
#include "tests/launcher/fake_bbs.h"
#include "tests/support/far_end.h"
#include "tests/support/tmux_window.h"

namespace console_test {

namespace fs = std::filesystem;

// Three grids; Mary has completed two, John three, Ann one.
inline void LayOutTheDoor(const fake_bbs::Bbs& bbs) {
  slx_directory::WriteFile(bbs.Door() / "GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid(1), fixture::ThreeMoveGrid(2),
                                                                       fixture::ThreeMoveGrid(3)}));
  slx_directory::WriteFile(bbs.Door() / "PLAYER.DAT", fixture::PlayerRecord("John Doe", 2, 4) +
                                                          fixture::PlayerRecord("Mary Smith", 1, 3) +
                                                          fixture::PlayerRecord("Ann Lee", 1, 2));
}

// A TCP caller on node n, its call started through slx-door publishing its console in
// consoles: the caller's end.
inline std::unique_ptr<far_end::FarEnd> Call(fake_bbs::Bbs& bbs, int n, const std::string& name,
                                             const fs::path& consoles) {
  int caller = bbs.Answer(n);
  bbs.WriteDoor32(n, name);
  bbs.RunDoor(n, {"--consoles", consoles.string(), "--door", bbs.Door().string(), (bbs.NodeDir(n) / "door32.sys").string()});
  return std::make_unique<far_end::FarEnd>(caller, true);
}

// A fake BBS with the door's files laid out, whose calls publish their consoles in consoles.
class BbsWithConsoles : public testing::Test {
 protected:
  BbsWithConsoles() { LayOutTheDoor(bbs); }
  std::unique_ptr<far_end::FarEnd> CallOn(int node, const std::string& name) { return Call(bbs, node, name, consoles); }

  fake_bbs::Bbs bbs;
  const fs::path consoles = bbs.Door().parent_path() / "consoles";
};

inline std::string Program() { return std::string(SLX_BUILD_DIR) + "/slx-console"; }

// slx-console's listing of the directory (stdout and stderr).
inline std::string Listing(const fs::path& consoles) {
  return tmux_test::Shell(Program() + " " + consoles.string() + " 2>&1");
}

// The command that attaches a tmux window to a node, in a locale that shows the glyphs.
inline std::string ConsoleCommand(const fs::path& consoles, const std::string& node) {
  return "LC_ALL=C.UTF-8 " + Program() + " " + consoles.string() + " " + node;
}

inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// "" when rows 1-24 of the sysop's window are the caller's (given a few seconds to agree, the
// two screens being drawn apart), else both screens.
inline std::string SameRows(tmux_test::Window& sysop, far_end::FarEnd& caller) {
  std::vector<std::string> theirs, ours;
  auto same = [&] {
    theirs.clear();
    caller.Pump();
    std::istringstream lines(caller.Screen());
    for (std::string l; std::getline(lines, l);) theirs.push_back(Trimmed(l));
    theirs.resize(24);
    ours = sysop.Rows(24);
    for (auto& r : ours) r = Trimmed(r);
    return theirs == ours;
  };
  if (sysop.WaitFor(same)) return "";
  std::string out = "the caller's screen:\n";
  for (const auto& r : theirs) out += r + "\n";
  out += "the sysop's console:\n";
  for (const auto& r : ours) out += r + "\n";
  return out;
}

}  // namespace console_test
