// DOS error numbers, as DOS functions return them and the run time reports them.
#pragma once

namespace pc {

constexpr int DosOk = 0;
constexpr int DosInvalidFunction = 1;
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosTooManyOpenFiles = 4;
constexpr int DosAccessDenied = 5;
constexpr int DosInvalidHandle = 6;
constexpr int DosInvalidAccessCode = 12;
constexpr int DosInvalidDrive = 15;
constexpr int DosRemovingCurrentDirectory = 16;
constexpr int DosFileExists = 80;

// Run-time I/O errors.
constexpr int RtDiskReadError = 100;     // read past the end of a file of records
constexpr int RtDiskWriteError = 101;    // disk full
constexpr int RtFileNotAssigned = 102;
constexpr int RtFileNotOpen = 103;
constexpr int RtNotOpenForInput = 104;
constexpr int RtNotOpenForOutput = 105;

}  // namespace pc
