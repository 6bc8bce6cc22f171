// Machine-builder additions of the simulated PC for DOS: temporary host directories to
// mount as drives, the program file at any DOS path, the directory the program starts in,
// and DOS calls that fail on purpose. Call these after constructing the sim::Machine (which
// puts the PC back into its load-time state) and before Start.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_files.h"

namespace sim {

// A host directory of its own, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The host path of a relative path inside ("a/b.txt").
  std::string operator/(std::string_view relative) const;
  // Writes a file, creating the directories on the way.
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string path_;
};

// Mounts a host directory as a DOS drive.
void MountDrive(char letter, const std::string& hostDirectory);
void MountDrive(char letter, const TempDir& dir);
// Creates the program file at a full DOS path ("D:\GAMES\PUZ\X\SLX"), with the
// directories on the way, and makes it the program's own path.
void PutProgram(std::string_view dosPath);
// Makes a DOS directory (with its drive) the current one at start.
void StartIn(std::string_view dosDirectory);

// Every create, open, read, write and close the program's DOS sees, in order, with the
// file's full DOS path and the error it gave (only errors made by FailDos show here).
struct DosCallRecord {
  pc::DosCall Call;
  std::string Path;
  int Error;
};
const std::vector<DosCallRecord>& DosCalls();
// How many calls of a kind were made on a file (a full DOS path or a bare file name).
int CountDosCalls(pc::DosCall call, std::string_view name);
// Fails the calls of a kind on a file (a full DOS path or a bare file name, any case) with
// an error number; times < 0 fails every such call, otherwise the next `times` calls.
void FailDos(pc::DosCall call, std::string_view name, int error, int times = -1);

}  // namespace sim
