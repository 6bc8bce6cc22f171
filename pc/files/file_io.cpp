/*
 * Keeps the one pending I/O error that file routines share, and works on directories and
 * attributes through DOS. I/O checked calls pass their error to IoFailed, which raises it at once
 * or parks it until IOResult takes it.
 */
#include "pc/files/file_io.h"

#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace pc {

bool IoChecks = true;
int InOutRes = 0;
uint8_t FileMode = 2;
int DosError = 0;

namespace {
const AtLoad reset(PhaseDos, [] {
  IoChecks = true;
  InOutRes = 0;
  FileMode = 2;
  DosError = 0;
});
}  // namespace

int IOResult() {
  int r = InOutRes;
  InOutRes = 0;
  return r;
}

bool IoFailed(int error) {
  if (!error) return false;
  if (IoChecks) RunError(error);
  // The first error stays until IOResult takes it; a later one does not replace it.
  if (!InOutRes) InOutRes = error;
  return true;
}

void GetFAttr(std::string_view name, uint16_t& attributes) {
  uint16_t a = 0;
  DosError = DosGetAttributes(name, a);
  if (!DosError) attributes = a;
}

void ChDir(std::string_view path) {
  if (InOutRes) return;
  int drive = -1;
  if (path.size() >= 2 && path[1] == ':') {
    char c = path[0];
    drive = (c >= 'a' && c <= 'z') ? c - 'a' : (c >= 'A' && c <= 'Z') ? c - 'A' : 99;
    if (!DriveMounted(drive)) {
      IoFailed(DosInvalidDrive);
      return;
    }
  }
  if (drive >= 0 && path.size() == 2) {
    DosSelectDrive(drive);
    return;
  }
  // The directory is changed before the drive is selected, so a path that fails leaves the current
  // drive as it was.
  if (IoFailed(DosChangeDirectory(path))) return;
  if (drive >= 0) DosSelectDrive(drive);
}

std::string GetDir(uint8_t drive) {
  int d = drive == 0 ? DosCurrentDrive() : drive - 1;
  std::string s;
  s += char('A' + (d < DriveCount ? d : 0));
  s += ":\\";
  return s + DosCurrentDirectory(d);
}

std::string ParamStr0() { return ProgramPath; }

}  // namespace pc
