/*
 * Scans the raw player file from the start and returns the number of the first record whose name
 * matches, both names cleaned and lower-cased.
 */
#include "tools/launcher/player_lookup.h"

#include <algorithm>

#include "game/player_file.h"
#include "tools/launcher/drop_file.h"

namespace launcher {

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Folded(std::string_view s) {
  std::string f = CleanText(s);
  std::transform(f.begin(), f.end(), f.begin(), Lower);
  return f;
}
}  // namespace

std::optional<uint16_t> FindPlayerRecord(std::string_view playerFile, std::string_view name) {
  const std::string wanted = Folded(name);
  if (wanted.empty()) return std::nullopt;
  constexpr size_t NameMax = size_t(decltype(PlayerRecord::PlayerName)::Capacity());
  // Division drops a partial last record; the cap keeps n within uint16_t.
  size_t records = std::min<size_t>(playerFile.size() / PlayerRecordSize, 65536);
  for (size_t n = 0; n < records; ++n) {
    std::string_view r = playerFile.substr(n * PlayerRecordSize, PlayerRecordSize);
    // Byte 0 holds the name's length, cut here to the field's capacity; zero skips the record.
    size_t count = std::min<size_t>(uint8_t(r[0]), NameMax);
    if (count && Folded(r.substr(1, count)) == wanted) return uint16_t(n);
  }
  return std::nullopt;
}

}  // namespace launcher
