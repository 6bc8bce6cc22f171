// The built program in a parent door's directory of its own, for tests that run build/slx as
// a real process: DIR/puz/slx/slx beside the info file of a call by Mary Smith, in a scratch
// directory under the system's temporary one. The grid and player files are the test's.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace slx_directory {

namespace fs = std::filesystem;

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

// A name no other test of this process has: the prefix, the process id and a count.
inline std::string UniqueName(const std::string& prefix) {
  static int count = 0;
  return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// Where the call comes from: the sysop's own keyboard, or a caller on COM1 at 28800 bps with
// the port locked at 38400.
enum class Line { Local, Com1 };

// The program copied into dir/puz/slx with its info file, the parent door's directory dir/puz.
inline void PlaceProgram(const fs::path& dir, Line line) {
  fs::create_directories(dir / "puz/slx");
  fs::copy_file(fs::path(SLX_BUILD_DIR) / "slx", dir / "puz/slx/slx");
  const bool com1 = line == Line::Com1;
  const char* info[12] = {"Joe Sysop",      "Mary Smith", com1 ? "1" : "0", com1 ? "28800" : "0",
                          com1 ? "38400" : "0", "60",     "1",              "Test BBS",
                          "",               "",           "0",              ""};
  std::string text;
  for (const char* l : info) text += std::string(l) + "\r\n";
  WriteFile(dir / "puz/slx/INFO.1", text);
}

}  // namespace slx_directory
