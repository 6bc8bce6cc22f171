// The parent door's grid and player records, byte for byte, and reading and writing their files.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gridtool {

constexpr int GridRecordSize = 139;
constexpr int PlayerRecordSize = 60;
constexpr int BlockCount = 16;
constexpr int RedBlock = 12;  // "L", leaves through the opening beside row 3
constexpr int OpeningRow = 3;
constexpr int BoardSize = 6;
constexpr int MaxPlayerName = 44;

struct BlockRecord {
  uint8_t Column = 0;  // first (leftmost or topmost) cell, 1..6; 0 = not in this grid
  uint8_t Row = 0;
  uint8_t Vertical = 0;  // 0 = slides left and right, else up and down
};

struct GridRecord {
  BlockRecord Blocks[BlockCount];  // block k at Blocks[k - 1]
  uint8_t ExpertMoves = 0;
  uint8_t Level = 0;
  uint8_t Rest[89] = {};  // unused by the program, kept as found
};

struct PlayerRecord {
  uint8_t NameCount = 0;  // 0 = no player
  uint8_t NameAndData[44] = {};
  uint8_t SpeedClass = 0;
  uint8_t GridReached = 0;
  uint32_t TotalMoves = 0;
  uint8_t Rest[9] = {};
};

inline int BlockLength(int k) { return k > 12 ? 3 : 2; }
inline char BlockLetter(int k) { return static_cast<char>(64 + k); }
inline bool BlockPresent(const GridRecord& g, int k) { return g.Blocks[k - 1].Column != 0; }
const char* LevelName(int level);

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
