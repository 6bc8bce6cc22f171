// A caller without a record in the door's PLAYER.DAT plays as a guest when the sysop allows it:
// the launcher writes the guest a player file of one record in the node's directory and the
// machine opens it wherever the program opens PLAYER.DAT, so the door's own file is never
// written, nor made where it is missing.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

constexpr const char* GuestFileName = "GUEST.DAT";
// A record's GridReached is a byte: grids 1 to 254 are the most that one can open.
constexpr int GuestGridsMax = 254;

// The grids in a GRID.DAT of this many bytes (its record 0 is no grid).
int GridCount(size_t gridFileSize);

// The guest's record: the caller's name (cut to the record's 44 characters), speed class 1
// (the most time on every grid, as for a player new to them) and grids 1 to grids open.
std::string GuestRecord(std::string_view name, int grids);

}  // namespace launcher
