// Reading and writing the parent door's grid and player files (their records: game/records.h).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/records.h"

namespace gridtool {

using game::BlockCount;
using game::BlockLength;
using game::BlockLetter;
using game::BlockRecord;
using game::BoardSize;
using game::GridRecord;
using game::GridRecordSize;
using game::LevelName;
using game::MaxPlayerName;
using game::OpeningRow;
using game::PlayerRecord;
using game::PlayerRecordSize;
using game::RedBlock;

inline bool BlockPresent(const GridRecord& g, int k) { return g.Blocks[k - 1].Column != 0; }

std::array<uint8_t, GridRecordSize> EncodeGrid(const GridRecord& g);
GridRecord DecodeGrid(const uint8_t* bytes);
std::array<uint8_t, PlayerRecordSize> EncodePlayer(const PlayerRecord& p);
PlayerRecord DecodePlayer(const uint8_t* bytes);

// The whole grid file: Records[n] is grid n (Records[0] is the record the program never reads).
struct GridFile {
  std::vector<GridRecord> Records;
  size_t TrailingBytes = 0;  // bytes after the last whole record
};

bool ReadGridFile(const std::string& path, GridFile& file, std::string& error);
// Writes record 0 as zeros, then the grids as records 1 on.
bool WriteGridFile(const std::string& path, const std::vector<GridRecord>& grids, std::string& error);

// Writes one player record at `record`, or after the last whole record when none is given;
// records between the end of the file and `record` are written as zeros. `written` is the
// record number used.
bool WritePlayerRecord(const std::string& path, const PlayerRecord& p, std::optional<uint32_t> record,
                       uint32_t& written, std::string& error);

}  // namespace gridtool
