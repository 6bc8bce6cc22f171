/*
 * Holds the caller's player record and fetches it from the player file, leaving it unchanged when
 * the file or the record is missing.
 */
#include "game/player_file.h"

#include "door/util/files.h"
#include "game/record_read.h"
#include "pc/files/record_file.h"
#include "pc/machine/load.h"

namespace game {

using namespace door;

PlayerRecord Player;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { Player = PlayerRecord{}; });
}  // namespace

uint16_t CountPlayerRecords() {
  if (!FileExists(PlayerFileName)) return 1;
  pc::RecordFile f;
  pc::Assign(f, PlayerFileName);
  pc::Reset(f, PlayerRecordSize);
  uint32_t n = pc::FileSize(f);
  pc::Close(f);
  return uint16_t(n);
}

void LoadPlayer(uint16_t n) {
  if (!FileExists(PlayerFileName)) return;
  // Records count from 0: a file of 5 has 0 to 4, so n = 5 stops here.
  if (CountPlayerRecords() <= n) return;
  ReadRecord(PlayerFileName, PlayerRecordSize, n, &Player);
}

}  // namespace game
