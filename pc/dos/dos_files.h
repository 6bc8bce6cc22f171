// DOS files by handle: create, open, read, write, seek, close, delete, and file attributes,
// on the drives of dos_drives.h. Every function returns a DOS error number (0 for success).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Attribute bits as function 43h reports them.
constexpr uint16_t AttrReadOnly = 0x01;
constexpr uint16_t AttrHidden = 0x02;
constexpr uint16_t AttrSystem = 0x04;
constexpr uint16_t AttrVolume = 0x08;
constexpr uint16_t AttrDirectory = 0x10;
constexpr uint16_t AttrArchive = 0x20;

// Open modes: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t OpenRead = 0x00;
constexpr uint8_t OpenWrite = 0x01;
constexpr uint8_t OpenReadWrite = 0x02;
constexpr uint8_t ShareCompatibility = 0x00;
constexpr uint8_t ShareDenyNone = 0x40;

constexpr int MaxHandles = 20;  // handles 0-4 are the standard devices

int DosGetAttributes(std::string_view path, uint16_t& attributes);
int DosSetAttributes(std::string_view path, uint16_t attributes);
int DosCreate(std::string_view path, uint16_t attributes, uint16_t& handle);
// Function 5Bh: as DosCreate, but only while no such file exists (DosFileExists otherwise), so
// that a file another process has just made is never emptied.
int DosCreateNew(std::string_view path, uint16_t attributes, uint16_t& handle);
int DosOpen(std::string_view path, uint8_t mode, uint16_t& handle);
// The run time's opening for appending (no DOS function has it), read and write: the host file
// is opened for appending, so every write lands at the file's end in one call, whole against
// other processes appending to the same file. A write that fails part way (a full disk) is
// taken back, the file keeping its length from before, and reports no bytes written.
int DosOpenAppend(std::string_view path, uint16_t& handle);
int DosClose(uint16_t handle);
int DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
// Writing 0 bytes cuts the file at the current position. A full disk writes fewer bytes
// without an error.
int DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
// origin: 0 from the start, 1 from the current position, 2 from the end.
int DosSeek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);
int DosDelete(std::string_view path);
int DosOpenHandles();  // how many file handles are open

// Faults for tests: called before every create, open, read, write and close with the
// file's full DOS path; a non-zero result fails the call with that error number.
enum class DosCall { Create, Open, Read, Write, Close };
extern int (*DosFaultHook)(DosCall call, std::string_view dosPath);

}  // namespace pc
