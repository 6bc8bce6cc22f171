/*
 * Scans the fixed-size records in file order and compares names after passing both sides through
 * CleanText.
 */
#include "programs/slx-door/player_lookup.h"

#include <algorithm>

#include "game/player_file.h"
#include "programs/slx-door/drop_file.h"

using game::PlayerRecord;
using game::PlayerRecordSize;

namespace launcher {

std::optional<uint16_t> FindPlayerRecord(std::string_view playerFile, std::string_view name) {
  const std::string wanted = CleanText(name);
  if (wanted.empty()) return std::nullopt;
  constexpr size_t NameMax = size_t(decltype(PlayerRecord::PlayerName)::Capacity());
  // The division drops an incomplete last record; 65536 records give numbers 0 to 65535, which fit
  // the result.
  size_t records = std::min<size_t>(playerFile.size() / PlayerRecordSize, 65536);
  for (size_t n = 0; n < records; ++n) {
    std::string_view r = playerFile.substr(n * PlayerRecordSize, PlayerRecordSize);
    // The first byte is the name's length, capped so that a bad one cannot reach into later
    // fields.
    size_t count = std::min<size_t>(uint8_t(r[0]), NameMax);
    if (count && SameIgnoringCase(CleanText(r.substr(1, count)), wanted)) return uint16_t(n);
  }
  return std::nullopt;
}

}  // namespace launcher
