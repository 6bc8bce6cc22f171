/*
 * Translates DOS paths to host paths and back, and keeps the drive table, the current drive and
 * the current directories that the translation depends on. A path is first reduced to a drive and
 * a list of components by text alone, then walked from the drive's host root one directory entry
 * at a time, and last compared with the one mapped file. The directory functions act on the result
 * of that walk. All of it shares one State, which is put back to its defaults at load, so a drive
 * has to be mounted before paths on it resolve.
 */
#include "pc/dos/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "pc/dos/dos_errors.h"
#include "pc/machine/load.h"

namespace pc {

std::string ProgramPath;

namespace {

// Root and Directory share the drive index, 0 for A:. Directory holds upper-case components
// without separators, and an empty list is the drive's root.
struct Drives {
  std::array<std::string, DriveCount> Root;                    // host directory, "" = none
  std::array<std::vector<std::string>, DriveCount> Directory;  // current directory, DOS spelling
  int Current = 2;                                             // C:
  std::string MappedDos, MappedHost;                           // MapDosFile's file, "" = none
};
Drives State;

const AtLoad reset(PhaseDos, [] {
  State = Drives{};
  State.Root[2].assign(1, '/');  // C: is the host root
  ProgramPath.clear();
});

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
// Only the ASCII letters a to z change; other bytes, accented letters among them, must match
// exactly.
std::string UpperText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

int DriveIndex(char letter) {
  char u = Upper(letter);
  return u >= 'A' && u <= 'Z' ? u - 'A' : -1;
}

// Characters DOS does not accept in a file name.
bool ValidName(std::string_view name) {
  // Length is not checked, and dots and spaces pass, so long host names can be reached. Separators
  // are not looked for, as Split has already cut the path at them.
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c < 0x20) return false;
    if (std::string_view("\"*+,:;<=>?[]|").find(char(c)) != std::string_view::npos) return false;
  }
  return true;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  r += name;
  return r;
}

// The host entry of a directory that a DOS name names: exact spelling first, otherwise the
// first case-insensitive match in byte order.
bool FindEntry(const std::string& dir, const std::string& name, std::string& found) {
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an entry
  // here; the callers' own stat then finds no file behind it.
  if (::lstat(Join(dir, name).c_str(), &st) == 0) {
    found = name;
    return true;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // readdir gives entries in no fixed order, so the smallest match is kept to make the choice
    // repeatable: for "save", with "Save" and "SAVE" present, "SAVE" wins.
    if (SameIgnoringCase(n, name) && (!any || n < found)) {
      found = std::string(n);
      any = true;
    }
  }
  ::closedir(d);
  return any;
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drive 3 with GAMES and PUZ gives D:\GAMES\PUZ, and with no components D:\, so the text after the
// first three characters is the path below the root.
std::string DosSpelling(int drive, const std::vector<std::string>& parts) {
  std::string r;
  r += char('A' + drive);
  r += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r += '\\';
    r += parts[i];
  }
  return r;
}

// Splits a DOS path into its drive and the components of the full path from the root,
// applying "." and "..". Error 3 when ".." would leave the drive or a directory name is
// not a DOS name.
int Split(std::string_view path, int& drive, std::vector<std::string>& parts) {
  drive = State.Current;
  if (path.size() >= 2 && path[1] == ':') {
    drive = DriveIndex(path[0]);
    if (drive < 0) return DosPathNotFound;
    path.remove_prefix(2);
  }
  parts.clear();
  // A path without a leading separator starts from the named drive's own current directory, so D:X
  // depends on D:'s directory even while C: is current.
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) parts = State.Directory[drive];
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view c = path.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    // Applied to the text before the host is looked at: NOSUCH\..\X comes out as X even if NOSUCH
    // does not exist, and a symbolic link is not followed to its target's parent.
    if (c == "..") {
      if (parts.empty()) return DosPathNotFound;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(c);
  }
  return DosOk;
}

// The resolved path as the mapped file when it names it.
void Substitute(ResolvedPath& out) {
  // The comparison is exact, which works because both sides are upper-cased full paths from
  // DosSpelling. ResolveDosPath calls this only after its walk, so the directories leading to the
  // mapped name must exist on the drive, while the file itself need not.
  if (State.MappedDos.empty() || out.Dos != State.MappedDos) return;
  out.Host = State.MappedHost;
  struct stat st;
  out.Exists = ::stat(out.Host.c_str(), &st) == 0;
  out.IsDirectory = out.Exists && S_ISDIR(st.st_mode);
}

}  // namespace

bool MapDosFile(std::string_view dosPath, std::string_view hostFile) {
  // The old mapping goes first, so a refused dosPath leaves nothing mapped.
  State.MappedDos.clear();
  State.MappedHost.clear();
  if (hostFile.empty()) return true;
  // The shortest path accepted has four characters, as in D:\X.
  if (dosPath.size() < 4 || DriveIndex(dosPath[0]) < 0 || dosPath[1] != ':' || dosPath[2] != '\\') return false;
  std::vector<std::string> parts;
  std::string_view rest = dosPath.substr(3);
  while (true) {
    size_t j = rest.find('\\');
    std::string_view c = rest.substr(0, j);
    // A doubled or trailing backslash yields an empty component, which ValidName refuses.
    if (!ValidName(c) || c == "." || c == "..") return false;
    parts.push_back(UpperText(c));
    if (j == std::string_view::npos) break;
    rest.remove_prefix(j + 1);
  }
  State.MappedDos = DosSpelling(DriveIndex(dosPath[0]), parts);
  State.MappedHost = std::string(hostFile);
  return true;
}

void MountDrive(char letter, std::string_view hostDirectory) {
  int d = DriveIndex(letter);
  if (d < 0) return;
  State.Root[d] = std::string(hostDirectory);
  // The old current directory need not exist under the new root, so the drive starts again at its
  // root.
  State.Directory[d].clear();
}

std::string DriveRoot(char letter) {
  int d = DriveIndex(letter);
  return d < 0 ? std::string() : State.Root[d];
}

// The range is tested before the array is indexed, so callers may pass an unchecked drive number.
bool DriveMounted(int drive) { return drive >= 0 && drive < DriveCount && !State.Root[drive].empty(); }

int DosCurrentDrive() { return State.Current; }

int DosSelectDrive(int drive) {
  if (!DriveMounted(drive)) return DosInvalidDrive;
  State.Current = drive;
  return DosOk;
}

std::string DosCurrentDirectory(int drive) {
  if (drive < 0 || drive >= DriveCount) return {};
  std::string s = DosSpelling(drive, State.Directory[drive]);
  return s.substr(3);
}

int ResolveDosPath(std::string_view path, ResolvedPath& out) {
  out = ResolvedPath{};
  int drive;
  std::vector<std::string> parts;
  if (int e = Split(path, drive, parts)) return e;
  if (!DriveMounted(drive)) return DosPathNotFound;
  std::string host = State.Root[drive];
  // Tested at each resolution, since the host directory may have gone after it was mounted.
  if (!IsDirectory(host)) return DosPathNotFound;
  out.Drive = drive;
  for (size_t k = 0; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    // Names are checked as the walk reaches them, so a missing directory earlier in the path is
    // reported before a bad name later in it.
    if (!ValidName(parts[k])) return last ? DosFileNotFound : DosPathNotFound;
    std::string found;
    if (!FindEntry(host, parts[k], found)) {
      if (!last) return DosPathNotFound;
      out.Host = Join(host, parts[k]);  // a new file keeps the program's spelling
      for (auto& p : parts) p = UpperText(p);
      out.Dos = DosSpelling(drive, parts);
      Substitute(out);
      return DosOk;
    }
    // The host path takes the spelling found on disk, while parts keeps the program's spelling
    // until it is upper-cased for Dos.
    host = Join(host, found);
    if (!last && !IsDirectory(host)) return DosPathNotFound;
  }
  for (auto& p : parts) p = UpperText(p);
  out.Dos = DosSpelling(drive, parts);
  out.Host = host;
  out.Exists = true;
  // With no components the loop above is skipped and the result is the drive's root directory.
  out.IsRoot = parts.empty();
  out.IsDirectory = IsDirectory(host);
  Substitute(out);
  return DosOk;
}

int DosChangeDirectory(std::string_view path) {
  ResolvedPath r;
  if (path.empty()) return DosPathNotFound;
  // A bad last name is error 2 for a file, but here it names a directory, so it becomes error 3.
  if (int e = ResolveDosPath(path, r)) return e == DosFileNotFound ? DosPathNotFound : e;
  if (!r.Exists || !r.IsDirectory) return DosPathNotFound;
  std::vector<std::string> parts;
  // Rebuilt from the resolved spelling, not from the argument, so that "." and ".." are gone and
  // the case matches what DosRemoveDirectory compares. For a root nothing follows the first three
  // characters and the list stays empty.
  std::string_view rest = std::string_view(r.Dos).substr(3);
  while (!rest.empty()) {
    size_t j = rest.find('\\');
    parts.emplace_back(rest.substr(0, j));
    rest = j == std::string_view::npos ? std::string_view() : rest.substr(j + 1);
  }
  // Only the directory of the path's drive changes; the current drive stays as it was.
  State.Directory[r.Drive] = parts;
  return DosOk;
}

int DosMakeDirectory(std::string_view path) {
  ResolvedPath r;
  if (int e = ResolveDosPath(path, r)) return e == DosFileNotFound ? DosPathNotFound : e;
  if (r.Exists) return DosAccessDenied;
  return ::mkdir(r.Host.c_str(), 0777) == 0 ? DosOk : DosAccessDenied;
}

int DosRemoveDirectory(std::string_view path) {
  ResolvedPath r;
  if (int e = ResolveDosPath(path, r)) return e == DosFileNotFound ? DosPathNotFound : e;
  if (!r.Exists || !r.IsDirectory) return DosPathNotFound;
  if (r.IsRoot) return DosAccessDenied;
  // The comparison is with the current directory of the path's own drive, whether or not that
  // drive is the current one.
  if (r.Dos == DosSpelling(r.Drive, State.Directory[r.Drive])) return DosRemovingCurrentDirectory;
  return ::rmdir(r.Host.c_str()) == 0 ? DosOk : DosAccessDenied;
}

bool HostToDosPath(std::string_view hostPath, std::string& dosPath) {
  char buf[PATH_MAX];
  // realpath needs an existing path and resolves links. The roots go through it as well, so both
  // sides of the prefix test have the same form.
  if (!::realpath(std::string(hostPath).c_str(), buf)) return false;
  std::string path = buf;
  int best = -1;
  std::string bestRoot;
  for (int d = 0; d < DriveCount; ++d) {
    if (State.Root[d].empty() || !::realpath(State.Root[d].c_str(), buf)) continue;
    std::string root = buf;
    // The character after the prefix must be a separator, otherwise a root /srv/doors would claim
    // /srv/doorsold.
    bool holds = root == "/" || path == root || (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
    // Between equally long roots the lower drive letter stays, because only a strictly longer one
    // replaces it.
    if (holds && (best < 0 || root.size() > bestRoot.size())) {
      best = d;
      bestRoot = root;
    }
  }
  if (best < 0) return false;
  std::vector<std::string> parts;
  // With the root /srv/doors on D:, /srv/doors/slx/a.exe leaves /slx/a.exe and becomes
  // D:\SLX\A.EXE. The root "/" is itself the separator, so one character is cut.
  std::string_view rest = std::string_view(path).substr(bestRoot == "/" ? 1 : bestRoot.size());
  while (!rest.empty()) {
    if (rest[0] == '/') { rest.remove_prefix(1); continue; }
    size_t j = rest.find('/');
    parts.push_back(UpperText(rest.substr(0, j)));
    rest = j == std::string_view::npos ? std::string_view() : rest.substr(j);
  }
  dosPath = DosSpelling(best, parts);
  return true;
}

}  // namespace pc
