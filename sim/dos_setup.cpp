/*
 * Prepares the DOS side of a simulated run: host directories to mount as drives, a program file, a
 * starting directory, and DOS calls that fail on request. Hook connects the last part to the DOS
 * code: it consults Rules, which FailDos fills, and appends to Log, which DosCalls and
 * CountDosCalls read. Both lists are cleared when the pc::PhaseProgram load step runs, so rules
 * have to be added after it.
 */
#include "sim/dos_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/machine/load.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

struct Rule {
  pc::DosCall Call;
  std::string Name;
  int Error;
  // Matches still to fail: 0 is a spent rule, a negative number never runs out.
  int Times;
};
std::vector<Rule> Rules;
std::vector<DosCallRecord> Log;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// A name matches a full DOS path when it is that path or its last component.
bool Names(std::string_view name, std::string_view dosPath) {
  // Case does not matter: "player.dat" matches "C:\DOOR\PLAYER.DAT", but "DOOR\PLAYER.DAT" does
  // not, being neither the whole path nor its last component.
  std::string n = Upper(name), p = Upper(dosPath);
  if (n == p) return true;
  size_t slash = p.rfind('\\');
  return slash != std::string::npos && p.substr(slash + 1) == n;
}

int Hook(pc::DosCall call, std::string_view dosPath) {
  int error = 0;
  // The first matching rule that is not spent decides. With two rules for one file, error 5 once
  // and then error 2 once, three calls get 5, 2 and 0.
  for (Rule& r : Rules)
    if (r.Call == call && r.Times != 0 && Names(r.Name, dosPath)) {
      error = r.Error;
      if (r.Times > 0) --r.Times;
      break;
    }
  // Calls made to fail are logged too; error 0 means only that no rule applied, not that the call
  // succeeded.
  Log.push_back({call, std::string(dosPath), error});
  return error;
}

const pc::AtLoad reset(pc::PhaseProgram, [] {
  Rules.clear();
  Log.clear();
  pc::DosFaultHook = Hook;
});

void Check(int error, std::string_view what) {
  if (error) throw std::runtime_error("sim: " + std::string(what) + ": DOS error " + std::to_string(error));
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so it needs this string's own buffer.
  std::string tmpl = (fs::temp_directory_path() / "slx-sim-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("sim: cannot make a temporary directory");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors go into ec because a destructor must not throw.
  std::error_code ec;
  // Files made read-only by a test are removed too.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view relative) const { return (fs::path(path_) / relative).string(); }

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("sim: cannot write " + p.string());
}

// A file that cannot be opened reads as empty; Exists tells the two apart.
std::string TempDir::Read(std::string_view relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::MakeDir(std::string_view relative) const { fs::create_directories(fs::path(path_) / relative); }

bool TempDir::Exists(std::string_view relative) const { return fs::exists(fs::path(path_) / relative); }

void MountDrive(char letter, const std::string& hostDirectory) { pc::MountDrive(letter, hostDirectory); }
void MountDrive(char letter, const TempDir& dir) { pc::MountDrive(letter, dir.Path()); }

void PutProgram(std::string_view dosPath) {
  size_t slash = dosPath.rfind('\\');
  if (dosPath.size() < 3 || dosPath[1] != ':' || slash == std::string_view::npos)
    throw std::runtime_error("sim: a program path is a full DOS path");
  // The directories on the way, then the file itself.
  for (size_t at = dosPath.find('\\', 3); at != std::string_view::npos && at <= slash; at = dosPath.find('\\', at + 1)) {
    // The search starts at 3, past the root's backslash: "C:\DOOR\SLX.EXE" makes "C:\DOOR", while
    // "C:\SLX.EXE" makes nothing.
    pc::ResolvedPath dir;
    Check(pc::ResolveDosPath(dosPath.substr(0, at), dir), dosPath);
    if (!dir.Exists) Check(pc::DosMakeDirectory(dosPath.substr(0, at)), dosPath);
  }
  pc::ResolvedPath file;
  Check(pc::ResolveDosPath(dosPath, file), dosPath);
  // Without O_TRUNC a file already there keeps its contents; a new one is empty.
  int fd = ::open(file.Host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
  if (fd < 0) throw std::runtime_error("sim: cannot create " + file.Host);
  ::close(fd);
  pc::ProgramPath = std::string(dosPath);
}

void StartIn(std::string_view dosDirectory) {
  Check(pc::DosChangeDirectory(dosDirectory), dosDirectory);
  // Changing a directory in DOS does not select its drive, so a path with a letter does both:
  // "c:\door" selects drive 2, counted from A as 0.
  if (dosDirectory.size() >= 2 && dosDirectory[1] == ':') {
    char c = Upper(dosDirectory.substr(0, 1))[0];
    Check(pc::DosSelectDrive(c - 'A'), dosDirectory);
  }
}

const std::vector<DosCallRecord>& DosCalls() { return Log; }

int CountDosCalls(pc::DosCall call, std::string_view name) {
  int n = 0;
  for (const auto& r : Log) n += r.Call == call && Names(name, r.Path);
  return n;
}

void FailDos(pc::DosCall call, std::string_view name, int error, int times) {
  Rules.push_back({call, std::string(name), error, times});
}

}  // namespace sim
