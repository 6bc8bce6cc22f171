// Reading one record of the parent door's files of fixed-size records.
#pragma once
#include <cstdint>
#include <string_view>

namespace game {

// Reads record n of the file into record. The file is opened in the sharing mode the door
// chose at its start; every step is I/O checked, so a failure (a record beyond the end of
// the file, say) ends the program with its error.
void ReadRecord(std::string_view name, uint16_t recordSize, uint16_t n, void* record);

}  // namespace game
