/*
 * Lays out the directory one run plays in: tools run as child processes write the game files under
 * a fresh /tmp name, and the results are read back into DoorFacts. LayOutDoor has to succeed
 * first, because NodeDir and BbsDir build their paths on the Root and Door it fills in. Solutions
 * come from the solver's printed text joined with the raw grid record.
 */
#include "bench/soak/door_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace soak {

namespace {

// Runs a program of the build (no shell) and gives what it wrote on stdout; false when it could
// not run or did not end with 0.
bool Run(const std::vector<std::string>& argv, const std::string& buildDir, std::string& out) {
  int p[2];
  // Both pipe ends close at exec, but the copy dup2 puts on descriptor 1 does not carry the flag,
  // so the program keeps its stdout.
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    setenv("BUILD", buildDir.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // Without this close the parent would hold a writer itself, and the read loop would never see
  // the end.
  close(p[1]);
  out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(p[0]);
  int status = 0;
  // The wait comes after the reading, since a child that fills the pipe would otherwise block for
  // good.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// gridtool's solution lines: "C +1", the letter and the cells it slides.
std::vector<Move> ReadSolution(const std::string& text, const std::string& record) {
  std::vector<Move> moves;
  std::istringstream in(text);
  char letter;
  int cells;
  while (in >> letter >> cells) {
    // The direction byte is the third of the letter's three: for C, 2 * 3 + 2 = 8, and a nonzero
    // byte 8 means vertical.
    size_t at = size_t(letter - 'A') * 3 + 2;
    moves.push_back({letter, cells, at < record.size() && record[at] != 0});
  }
  return moves;
}

}  // namespace

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

// Speed 2 at level 3 gives 300 - 30 * 5 = 150; the clamps keep the result between 60 and 240.
int GridSeconds(int speed, int level) { return 300 - 30 * (std::clamp(speed, 1, 4) + std::clamp(level, 1, 4)); }

std::string NodeDir(const DoorFacts& d, int node) {
  std::string dir = d.Door + "/SLXNODE" + std::to_string(node);
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string BbsDir(const DoorFacts& d, int node) {
  std::string dir = d.Root + "/BBS/NODE" + std::to_string(node);
  mkdir((d.Root + "/BBS").c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  return dir;
}

bool LayOutDoor(const Settings& s, DoorFacts& d, std::string& error) {
  char root[] = "/tmp/SKXXXXXX";
  if (!mkdtemp(root)) {
    error = "cannot make a directory under /tmp";
    return false;
  }
  d.Root = root;
  d.Door = d.Root + "/PUZ";
  const std::string tool = s.Build + "/gridtool";
  std::string out;
  if (!Run({s.Source + "/scripts/make-demo", d.Door}, s.Build, out)) {
    error = "scripts/make-demo " + d.Door + " failed (are build/slx and build/gridtool built?)";
    return false;
  }
  // make-demo's caller is record 0; the others play at every speed.
  d.Players = {{"Demo Caller", 1, 0},  {"Amber Vale", 2, 1}, {"Basil Crane", 3, 2},
               {"Cedar Moss", 4, 3},   {"Dune Harper", 1, 4}, {"Elm Castor", 2, 5}};
  for (const PlayerFacts& p : d.Players) {
    if (p.Record == 0) continue;
    if (!Run({tool, "player", d.Door + "/PLAYER.DAT", "--name", p.Name, "--speed", std::to_string(p.Speed), "--reached",
              "41", "--record", std::to_string(p.Record)},
             s.Build, out)) {
      error = "gridtool player failed for " + p.Name;
      return false;
    }
  }
  // Read only after the last player is added, because main compares the files with these bytes
  // when the run is over.
  d.GridBytes = ReadWhole(d.Door + "/GRID.DAT");
  d.PlayerBytes = ReadWhole(d.Door + "/PLAYER.DAT");
  // The first dozen grids (at most 13 moves each) are the ones played whole.
  for (int n = 1; n <= 12; ++n) {
    if (!Run({tool, "solve", d.Door + "/GRID.DAT", std::to_string(n)}, s.Build, out)) {
      error = "gridtool solve failed for grid " + std::to_string(n);
      return false;
    }
    // Grid 1 starts at byte 139, after record 0; substr throws if the file ends before the
    // record's start.
    std::string record = d.GridBytes.substr(size_t(n) * 139, 139);
    GridFacts g;
    g.Level = record.size() > 49 ? uint8_t(record[49]) : 1;
    g.Solution = ReadSolution(out, record);
    if (g.Solution.empty()) {
      error = "gridtool found no solution of grid " + std::to_string(n);
      return false;
    }
    d.Grids.push_back(g);
  }
  return true;
}

}  // namespace soak
