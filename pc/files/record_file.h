// Files of fixed-size records of the run time: opened with FileMode, read record by record,
// positioned by record number. Reading past the end is error 100. Errors follow the I/O
// checking of file_io.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

struct RecordFile {
  enum : uint8_t { Unassigned, Closed, Open } Mode = Unassigned;
  std::string Name;
  uint16_t Handle = 0;
  uint16_t RecordSize = 128;
};

void Assign(RecordFile& f, std::string_view name);
void Reset(RecordFile& f, uint16_t recordSize);  // opens an existing file with FileMode
void Close(RecordFile& f);
void Seek(RecordFile& f, uint32_t record);
void Read(RecordFile& f, void* record);     // one record at the current position
uint32_t FileSize(RecordFile& f);           // whole records in the file
uint32_t FilePos(RecordFile& f);            // the current record number
bool Eof(RecordFile& f);

}  // namespace pc
