// The parent door's player file ("PLAYER.DAT"): 60-byte records, one per player, no header.
// This program reads the caller's record once and never writes the file.
#pragma once
#include <cstdint>

#include "pc/runtime/counted_string.h"

namespace game {

struct PlayerRecord {
  pc::CountedString<44> PlayerName;  // count 0: no player; kept in the parent door's encoding
  uint8_t SpeedClass;                // 1..4, the row of the time limits
  uint8_t GridReached;               // grids 1 .. GridReached - 1 are completed
  uint8_t TotalMoves[4];             // the parent door's count; not used here
  uint8_t Rest[9];
};
static_assert(sizeof(PlayerRecord) == 60);

extern PlayerRecord Player;  // all zero until LoadPlayer reads a record
constexpr const char* PlayerFileName = "PLAYER.DAT";
constexpr uint16_t PlayerRecordSize = sizeof(PlayerRecord);

// Whole records in the file; 1 when there is no file.
uint16_t CountPlayerRecords();
// Reads record n when the file has it; otherwise the record is left as it is.
void LoadPlayer(uint16_t n);

}  // namespace game
