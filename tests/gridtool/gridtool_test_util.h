// Helpers of the grid tool's tests: grids written by hand, scratch files, running the tool.
#pragma once
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/gridtool/grid_file.h"

namespace gridtool_test {

using gridtool::BlockRecord;
using gridtool::GridRecord;

// A grid from six rows of text: "." empty, letters A-P for blocks. Orientation is taken from
// the letters' cells; a block's cells must be consecutive.
inline GridRecord GridFromRows(const std::vector<std::string>& rows, int expertMoves = 0, int level = 1) {
  GridRecord g;
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      char ch = rows[r - 1][c - 1];
      if (ch == '.') continue;
      BlockRecord& b = g.Blocks[ch - 'A'];
      if (!b.Column) {
        b.Column = static_cast<uint8_t>(c);
        b.Row = static_cast<uint8_t>(r);
      } else if (c == b.Column) {
        b.Vertical = 1;
      }
    }
  g.ExpertMoves = static_cast<uint8_t>(expertMoves);
  g.Level = static_cast<uint8_t>(level);
  return g;
}

// A scratch directory under the build directory, removed at the end of the test.
struct ScratchDir {
  std::string Path;
  ScratchDir() {
    std::string tmpl = std::string(SLX_BUILD_DIR) + "/gridtool-test-XXXXXX";
    Path = mkdtemp(tmpl.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(Path); }
  std::string File(const std::string& name) const { return Path + "/" + name; }
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
  int Status = -1;
  std::string Out;  // stdout and stderr together
};

// Runs build/gridtool with the given arguments (quoted by the caller where needed).
inline RunResult RunTool(const std::string& args) {
  std::string cmd = std::string(SLX_BUILD_DIR) + "/gridtool " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  int status = pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace gridtool_test
