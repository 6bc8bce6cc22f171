// gridtool: looks into and makes the parent door's grid file, and writes player records.
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/gridtool/generator.h"
#include "tools/gridtool/grid_check.h"
#include "tools/gridtool/grid_file.h"
#include "tools/gridtool/grid_show.h"
#include "tools/gridtool/solver.h"

using namespace gridtool;

namespace {

// Usage errors and file errors share status 2, so a script tells them apart only by the text on
// stderr. ExitUnreadable is also the status of a failed write.
constexpr int ExitSound = 0, ExitProblems = 1, ExitUnreadable = 2, ExitUsage = 2;

const char* const Usage =
    "usage: gridtool check FILE\n"
    "       gridtool solve FILE N\n"
    "       gridtool show FILE N\n"
    "       gridtool generate --count N [--seed S] FILE\n"
    "       gridtool player FILE --name NAME --speed 1-4 --reached N [--record K]\n"
    "       gridtool help\n";

// Returns the exit status so that a command can print the reason and leave in one statement.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "gridtool: %s\n%s", why.c_str(), Usage);
  return ExitUsage;
}

struct Args {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Options;
};

// Options take one value each ("--seed 7" or "--seed=7").
bool ParseArgs(int argc, char** argv, Args& a, std::string& error) {
  // argv[1] is the command, which main has already checked is there.
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // A bare "--" and words with a single dash count as positional.
    if (s.rfind("--", 0) != 0 || s.size() == 2) {
      a.Positional.push_back(s);
      continue;
    }
    std::string name = s.substr(2), value;
    size_t eq = name.find('=');
    // Only the first "=" splits, so "--name=a=b" gives the value "a=b". "--seed=" gives an empty
    // value, which ParseNumber refuses.
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < argc) {
      // The next word is taken whatever it looks like, so a value may itself begin with dashes.
      value = argv[++i];
    } else {
      error = "--" + name + " needs a value";
      return false;
    }
    // When an option is repeated, the last value wins.
    a.Options[name] = value;
  }
  return true;
}

// Leaves `error` empty when every option is allowed. The commands test the number of positional
// words first and skip this call when it is wrong, so an empty `error` there means a wrong count
// and selects the "takes ..." message.
bool OnlyOptions(const Args& a, std::initializer_list<const char*> allowed, std::string& error) {
  for (auto& [name, value] : a.Options) {
    bool ok = false;
    for (const char* n : allowed) ok = ok || name == n;
    if (!ok) {
      error = "unknown option --" + name;
      return false;
    }
  }
  return true;
}

// A whole decimal number within [lo, hi].
bool ParseNumber(const std::string& s, uint64_t lo, uint64_t hi, uint64_t& out) {
  // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the sum below
  // cannot overflow. Leading zeros count towards the length.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < lo || v > hi) return false;
  // `out` is set only on success, so a caller's default survives a refused number.
  out = v;
  return true;
}

bool LoadGrids(const std::string& path, GridFile& file) {
  std::string error;
  if (ReadGridFile(path, file, error)) return true;
  std::fprintf(stderr, "gridtool: %s\n", error.c_str());
  return false;
}

// Counts problems of the file as well as of its grids, and goes on after each one so that a single
// run reports them all.
int Check(const Args& a) {
  std::string error;
  if (a.Positional.size() != 1 || !OnlyOptions(a, {}, error)) return UsageError(error.empty() ? "check takes one FILE" : error);
  const std::string& path = a.Positional[0];
  GridFile file;
  if (!LoadGrids(path, file)) return ExitUnreadable;
  int problems = 0;
  // Record 0 is not a grid: 3 records hold grids 1 and 2. The empty case is split off because
  // size() is unsigned and would wrap below zero.
  int grids = file.Records.empty() ? 0 : static_cast<int>(file.Records.size()) - 1;
  if (grids == 0) {
    std::printf("%s: holds no grids (grid 1 starts at byte 139)\n", path.c_str());
    ++problems;
  }
  if (file.TrailingBytes) {
    std::printf("%s: %zu bytes after the last whole grid record (records are 139 bytes)\n", path.c_str(),
                file.TrailingBytes);
    ++problems;
  }
  for (int n = 1; n <= grids; ++n) {
    GridVerdict v = CheckGrid(file.Records[n], n);
    for (const Problem& p : v.Problems) {
      std::printf("%s\n", FormatProblem(p).c_str());
      // Notes are printed but leave the count and the exit status alone.
      if (!p.Note) ++problems;
    }
  }
  if (problems)
    std::printf("%s: %d grids, %d problem%s\n", path.c_str(), grids, problems, problems == 1 ? "" : "s");
  else
    std::printf("%s: %d grids, sound\n", path.c_str(), grids);
  return problems ? ExitProblems : ExitSound;
}

// Reads the file and picks grid N; prints why not and gives the exit status otherwise.
std::optional<int> PickGrid(const Args& a, const char* command, GridFile& file, int& n) {
  std::string error;
  if (a.Positional.size() != 2 || !OnlyOptions(a, {}, error))
    return UsageError(error.empty() ? std::string(command) + " takes FILE and a grid number N" : error);
  uint64_t v;
  if (!ParseNumber(a.Positional[1], 1, 65535, v)) return UsageError("grid number must be 1 to 65535");
  if (!LoadGrids(a.Positional[0], file)) return ExitUnreadable;
  n = static_cast<int>(v);
  // Grid n is Records[n], so n must be below the size: with 3 records, 2 is the last grid and 3 is
  // refused.
  if (static_cast<size_t>(n) >= file.Records.size()) {
    std::fprintf(stderr, "gridtool: %s has no grid %d (it holds %zu)\n", a.Positional[0].c_str(), n,
                 file.Records.empty() ? size_t{0} : file.Records.size() - 1);
    return ExitProblems;
  }
  return std::nullopt;
}

int SolveCommand(const Args& a) {
  GridFile file;
  int n;
  if (auto status = PickGrid(a, "solve", file, n)) return *status;
  const GridRecord& g = file.Records[n];
  std::vector<Problem> layout = CheckLayout(g, n);
  bool blocked = false;
  // Only problems tied to a block stop the command, and all of those are printed first. Problems
  // with Block 0 are passed over here.
  for (const Problem& p : layout)
    if (p.Block) {
      std::fprintf(stderr, "%s\n", FormatProblem(p).c_str());
      blocked = true;
    }
  if (blocked) return ExitProblems;
  Solution sol = SolveGrid(g);
  if (!sol.Solvable) {
    std::fprintf(stderr, "grid %d: cannot be solved\n", n);
    return ExitProblems;
  }
  // One move a line, the sign always written: block 3 with Delta 2 prints "C +2".
  for (const Move& m : sol.Moves) std::printf("%c %+d\n", BlockLetter(m.Block), m.Delta);
  return ExitSound;
}

int Show(const Args& a) {
  GridFile file;
  int n;
  if (auto status = PickGrid(a, "show", file, n)) return *status;
  const GridRecord& g = file.Records[n];
  std::printf("Grid %d: level %d (%s), ExpertMoves %d\n", n, g.Level, LevelName(g.Level), g.ExpertMoves);
  std::printf("%s", DrawGrid(g).c_str());
  GridVerdict v = CheckGrid(g, n);
  // Optimum stays 0 when the layout is unsound or the grid cannot be solved, and then the line is
  // left out.
  if (v.Optimum) std::printf("Optimal solution: %d moves\n", v.Optimum);
  for (const Problem& p : v.Problems) std::printf("%s\n", FormatProblem(p).c_str());
  // Problems do not change the status here, unlike in check: showing a faulty grid is still a
  // success.
  return ExitSound;
}

int Generate(const Args& a) {
  std::string error;
  if (a.Positional.size() != 1 || !OnlyOptions(a, {"count", "seed"}, error))
    return UsageError(error.empty() ? "generate takes --count N [--seed S] and one FILE" : error);
  uint64_t count, seed = 1;
  // The presence test must come first, because at() throws on a missing key.
  if (!a.Options.count("count") || !ParseNumber(a.Options.at("count"), 1, 1000, count))
    return UsageError("--count must be 1 to 1000");
  if (a.Options.count("seed") && !ParseNumber(a.Options.at("seed"), 0, UINT64_MAX, seed))
    return UsageError("--seed must be a whole number");
  // No thread count is passed, so the default of 0 uses the cores available. The file is opened
  // only after the search is done, so a bad path is reported late but an existing file stays whole
  // until then.
  std::vector<GridRecord> grids = GenerateGrids(static_cast<int>(count), seed);
  if (!WriteGridFile(a.Positional[0], grids, error)) {
    std::fprintf(stderr, "gridtool: %s\n", error.c_str());
    return ExitUnreadable;
  }
  std::printf("%s: %zu grids written (seed %llu)\n", a.Positional[0].c_str(), grids.size(),
              static_cast<unsigned long long>(seed));
  return ExitSound;
}

int Player(const Args& a) {
  std::string error;
  if (a.Positional.size() != 1 || !OnlyOptions(a, {"name", "speed", "reached", "record"}, error))
    return UsageError(error.empty() ? "player takes one FILE" : error);
  // These checks let the at() calls below find their keys.
  for (const char* required : {"name", "speed", "reached"})
    if (!a.Options.count(required)) return UsageError(std::string("player needs --") + required);
  const std::string& name = a.Options.at("name");
  // size() counts bytes, so a name with multi-byte characters reaches the limit sooner.
  if (name.empty() || name.size() > MaxPlayerName) return UsageError("--name must be 1 to 44 characters");
  uint64_t speed, reached, record = 0;
  if (!ParseNumber(a.Options.at("speed"), 1, 4, speed)) return UsageError("--speed must be 1 to 4");
  if (!ParseNumber(a.Options.at("reached"), 0, 255, reached)) return UsageError("--reached must be 0 to 255");
  // Record 0 is a valid choice, so whether the option was given is kept apart from its value;
  // without it the record is appended.
  bool at = a.Options.count("record");
  if (at && !ParseNumber(a.Options.at("record"), 0, 65535, record)) return UsageError("--record must be 0 to 65535");
  PlayerRecord p;
  p.PlayerName = name;
  // The ranges checked above fit in a byte, so the casts lose nothing.
  p.SpeedClass = static_cast<uint8_t>(speed);
  p.GridReached = static_cast<uint8_t>(reached);
  uint32_t written;
  if (!WritePlayerRecord(a.Positional[0], p, at ? std::optional<uint32_t>(static_cast<uint32_t>(record)) : std::nullopt,
                         written, error)) {
    std::fprintf(stderr, "gridtool: %s\n", error.c_str());
    return ExitUnreadable;
  }
  std::printf("%s: record %u written for %s\n", a.Positional[0].c_str(), written, name.c_str());
  return ExitSound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command");
  std::string command = argv[1];
  // Help is answered before the options are parsed, so whatever follows it is ignored, and it goes
  // to stdout with status 0.
  if (command == "help" || command == "--help" || command == "-h") {
    std::fputs(Usage, stdout);
    return ExitSound;
  }
  Args a;
  std::string error;
  // Parsing comes before the command is looked up, so an option without its value is reported even
  // when the command is unknown.
  if (!ParseArgs(argc, argv, a, error)) return UsageError(error);
  if (command == "check") return Check(a);
  if (command == "solve") return SolveCommand(a);
  if (command == "show") return Show(a);
  if (command == "generate") return Generate(a);
  if (command == "player") return Player(a);
  return UsageError("unknown command " + command);
}
