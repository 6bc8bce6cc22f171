// The parent door's player file, of any size and content, and any record number: the record
// loaded is exactly the bytes of that record when the file holds it whole, and nothing is
// loaded otherwise; the count is the number of whole records.
//
// Input: two bytes of record number (low byte first), then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_machine.h"
#include "game/player_file.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"

using game::CountPlayerRecords;
using game::LoadPlayer;
using game::Player;
using game::PlayerRecord;
using game::PlayerRecordSize;

namespace {

const uint8_t* File = nullptr;
size_t FileBytes = 0;
uint16_t Number = 0;
bool Checked = false;

void Entry() {
  pc::ChDir("D:\\");
  FUZZ_CHECK(CountPlayerRecords() == uint16_t(FileBytes / PlayerRecordSize));
  LoadPlayer(Number);
  uint8_t got[sizeof(PlayerRecord)];
  std::memcpy(got, &Player, sizeof got);
  if (size_t(Number) < FileBytes / PlayerRecordSize) {
    FUZZ_CHECK(std::memcmp(got, File + size_t(Number) * PlayerRecordSize, sizeof got) == 0);
  } else {
    static const uint8_t zero[sizeof(PlayerRecord)] = {};
    FUZZ_CHECK(std::memcmp(got, zero, sizeof got) == 0);
  }
  Checked = true;
  pc::Halt(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::Machine m;
  fuzz::MountScratch();
  Number = uint16_t(data[0] | data[1] << 8);
  File = data + 2;
  FileBytes = size - 2;
  fuzz::WriteScratch("PLAYER.DAT", File, FileBytes);
  Checked = false;
  int code = m.Run(Entry);
  FUZZ_CHECK(code == 0 && Checked);
  return 0;
}
