// The run time's file handling common to all files: the I/O result, the open mode of files
// of records, and the directory and attribute calls of the run time.
//
// I/O checking: while IoChecks is set (the default) a failed I/O operation ends the
// program with a run-time error of its number. With IoChecks clear the number waits in
// InOutRes for IOResult, and I/O operations do nothing until it has been taken.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

extern bool IoChecks;
extern int InOutRes;
int IOResult();  // the last I/O error number, then 0

// Records an I/O error (RunError while IoChecks is set). Returns whether there was one.
bool IoFailed(int error);

// The DOS open mode with which Reset opens files of records (2 at load: read/write,
// compatibility). Text files are not affected.
extern uint8_t FileMode;

// DosError: the result of the calls below that do not take part in I/O checking.
extern int DosError;
void GetFAttr(std::string_view name, uint16_t& attributes);

// Changes the current directory; a path with a drive also selects that drive, and a drive
// alone ("D:") only selects it. I/O checked.
void ChDir(std::string_view path);
// The current directory of a drive (0 the current drive, 1 = A:) with its drive: "C:\BBS",
// and "C:\" for a root.
std::string GetDir(uint8_t drive);
// The program's own path (what DOS hands the program at start).
std::string ParamStr0();

}  // namespace pc
