// The caller's record in the parent door's player file, found by the player's name.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher {

// The number of the first record of PLAYER.DAT's bytes whose player's name is name, case and
// surrounding blanks ignored; none when no record has it. Records past the last that the
// info file can name (65535) are not looked at.
std::optional<uint16_t> FindPlayerRecord(std::string_view playerFile, std::string_view name);

}  // namespace launcher
