/*
 * Counts a grid file's grids and builds a guest's player record as raw bytes.
 */
#include "programs/slx-door/guest_record.h"

#include <algorithm>

#include "game/grid.h"
#include "game/player_file.h"
#include "programs/slx-door/drop_file.h"

using game::GridRecordSize;
using game::PlayerRecord;

namespace launcher {

int GridCount(size_t gridFileSize) {
  const size_t records = gridFileSize / GridRecordSize;
  // Without the zero test, records - 1 would wrap and give 65535 grids.
  return records == 0 ? 0 : int(std::min<size_t>(records - 1, 65535));
}

std::string GuestRecord(std::string_view name, int grids) {
  PlayerRecord r{};
  const std::string clean = CleanText(name);
  r.PlayerName = clean.empty() ? std::string("Guest") : clean;  // an empty name is no player
  r.SpeedClass = 1;
  // 3 grids store 4; 254 store 255, the most the byte holds.
  r.GridReached = uint8_t(std::clamp(grids, 0, GuestGridsMax) + 1);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace launcher
