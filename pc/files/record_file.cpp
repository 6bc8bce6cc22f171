/*
 * Reads fixed-size records through DOS handles, turning record numbers into byte offsets and back.
 * Assign names a file and Reset opens it; the other operations pass through Ready first, which
 * stops them while an error is pending or the file is not open.
 */
#include "pc/files/record_file.h"

#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/files/file_io.h"

namespace pc {

namespace {
bool Ready(RecordFile& f) {
  if (InOutRes) return false;
  if (f.Mode == RecordFile::Unassigned) return !IoFailed(RtFileNotAssigned);
  if (f.Mode != RecordFile::Open) return !IoFailed(RtFileNotOpen);
  return true;
}

// Position and size in bytes.
bool Where(RecordFile& f, uint32_t& position, uint32_t& size) {
  // A seek of 0 bytes from the current position tells the position, one from the end tells the
  // size, and the third puts the file back where it was.
  uint32_t ignored = 0;
  int e = DosSeek(f.Handle, 1, 0, position);
  if (!e) e = DosSeek(f.Handle, 2, 0, size);
  if (!e) e = DosSeek(f.Handle, 0, int32_t(position), ignored);
  return !IoFailed(e);
}
}  // namespace

void Assign(RecordFile& f, std::string_view name) {
  f = RecordFile{};
  f.Name = std::string(name);
  f.Mode = RecordFile::Closed;
}

void Reset(RecordFile& f, uint16_t recordSize) {
  if (InOutRes) return;
  if (f.Mode == RecordFile::Unassigned) {
    IoFailed(RtFileNotAssigned);
    return;
  }
  if (f.Mode == RecordFile::Open) Close(f);
  uint16_t h = 0;
  if (IoFailed(DosOpen(f.Name, FileMode, h))) return;
  f.Handle = h;
  // FileSize, FilePos and Eof divide by the record size, so 0 becomes 1.
  f.RecordSize = recordSize ? recordSize : 1;
  f.Mode = RecordFile::Open;
}

void Close(RecordFile& f) {
  if (!Ready(f)) return;
  int e = DosClose(f.Handle);
  f.Mode = RecordFile::Closed;
  IoFailed(e);
}

void Seek(RecordFile& f, uint32_t record) {
  if (!Ready(f)) return;
  uint32_t at = 0;
  IoFailed(DosSeek(f.Handle, 0, int32_t(record * f.RecordSize), at));
}

void Read(RecordFile& f, void* record) {
  if (!Ready(f)) return;
  uint16_t done = 0;
  int e = DosRead(f.Handle, record, f.RecordSize, done);
  if (!e && done < f.RecordSize) e = RtDiskReadError;
  IoFailed(e);
}

uint32_t FileSize(RecordFile& f) {
  if (!Ready(f)) return 0;
  uint32_t position = 0, size = 0;
  if (!Where(f, position, size)) return 0;
  return size / f.RecordSize;
}

uint32_t FilePos(RecordFile& f) {
  if (!Ready(f)) return 0;
  uint32_t position = 0, size = 0;
  if (!Where(f, position, size)) return 0;
  return position / f.RecordSize;
}

bool Eof(RecordFile& f) {
  if (!Ready(f)) return true;
  uint32_t position = 0, size = 0;
  if (!Where(f, position, size)) return true;
  // Both sides round down to whole records: with 128-byte records, a 300-byte file ends at record
  // 2 and its last 44 bytes do not count.
  return position / f.RecordSize >= size / f.RecordSize;
}

}  // namespace pc
