// DOS drives mapped onto host directories, the current drive and one current directory per
// drive, and the resolution of DOS paths to host paths.
//
// A DOS path is resolved component by component, case-insensitively: a host entry spelt
// exactly as the program spelt it is taken first, otherwise the first (in byte order) that
// matches regardless of case. "." and ".." are DOS components; ".." never leaves a drive.
// DOS spells every path in upper case; a new file keeps the name as the program spelt it.
#pragma once
#include <string>
#include <string_view>

namespace pc {

constexpr int DriveCount = 26;  // A: .. Z:

// Machine settings. At load C: is the host's root directory and no other drive exists.
void MountDrive(char letter, std::string_view hostDirectory);  // an empty directory unmounts
std::string DriveRoot(char letter);                            // empty when not mounted
bool DriveMounted(int drive);                                  // 0 = A:

// One DOS file that stands for a host file elsewhere, whatever the directory it is in holds:
// every opening of dosPath (a full path with its drive, "D:\\PUZ\\PLAYER.DAT") opens hostFile.
// An empty hostFile takes the mapping away. False, and nothing mapped, when dosPath is not the
// full DOS path of a file.
bool MapDosFile(std::string_view dosPath, std::string_view hostFile);

// The program's own DOS path, as the loader hands it to the program ("C:\DOORS\SLX\SLX").
extern std::string ProgramPath;

// Current drive (0 = A:) and current directories.
int DosCurrentDrive();
int DosSelectDrive(int drive);  // error 15 when the drive does not exist
// The current directory of a drive (0 = A:) as function 47h gives it: no drive, no leading
// backslash, "" for the root ("GAMES\PUZ").
std::string DosCurrentDirectory(int drive);
int DosChangeDirectory(std::string_view path);
int DosMakeDirectory(std::string_view path);
int DosRemoveDirectory(std::string_view path);

struct ResolvedPath {
  int Drive = 0;          // 0 = A:
  std::string Dos;        // the full DOS path in DOS's spelling: "D:\GAMES\PUZ\PLAYER.DAT"
  std::string Host;       // the host path it names (the last component as spelt when absent)
  bool Exists = false;
  bool IsDirectory = false;
  bool IsRoot = false;
};

// Resolves a DOS path (absolute, drive-relative or relative to the current directory).
// Every directory on the way must exist (else error 3, also for a drive that does not
// exist); the last component may be absent (Exists false). A last component that DOS would
// not accept as a name gives error 2.
int ResolveDosPath(std::string_view path, ResolvedPath& out);

// The DOS path of a host path, on the drive whose root holds it (the longest root that
// does); false when no drive holds it. Components are upper-cased.
bool HostToDosPath(std::string_view hostPath, std::string& dosPath);

}  // namespace pc
