// The parent door's player file ("PLAYER.DAT"): 60-byte records, one per player, no header.
// This program reads the caller's record once and never writes the file.
#pragma once
#include <cstdint>

#include "game/records.h"

namespace game {

extern PlayerRecord Player;  // all zero until LoadPlayer reads a record
constexpr const char* PlayerFileName = "PLAYER.DAT";

// Whole records in the file; 1 when there is no file.
uint16_t CountPlayerRecords();
// Reads record n when the file has it; otherwise the record is left as it is.
void LoadPlayer(uint16_t n);

}  // namespace game
