/*
 * Opens the file in units of the record size, so Seek and Read count whole records.
 */
#include "game/record_read.h"

#include "pc/files/record_file.h"

namespace game {

void ReadRecord(std::string_view name, uint16_t recordSize, uint16_t n, void* record) {
  pc::RecordFile f;
  pc::Assign(f, name);
  pc::Reset(f, recordSize);
  pc::Seek(f, n);
  pc::Read(f, record);
  pc::Close(f);
}

}  // namespace game
