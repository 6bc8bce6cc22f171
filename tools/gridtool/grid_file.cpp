/*
 * Moves grid and player records between memory and disk. Encoding and decoding copy raw bytes, so
 * a struct's layout in memory is also its layout in the file. Grid files are read or rewritten
 * whole, while a player file is changed in place, one record at a time. Failures come back as
 * false plus a message built from errno, which must be read before another call changes it.
 */
#include "tools/gridtool/grid_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace gridtool {

std::array<uint8_t, GridRecordSize> EncodeGrid(const GridRecord& g) {
  std::array<uint8_t, GridRecordSize> b;
  std::memcpy(b.data(), &g, b.size());
  return b;
}

GridRecord DecodeGrid(const uint8_t* bytes) {
  GridRecord g;
  std::memcpy(&g, bytes, sizeof g);
  return g;
}

std::array<uint8_t, PlayerRecordSize> EncodePlayer(const PlayerRecord& p) {
  std::array<uint8_t, PlayerRecordSize> b;
  std::memcpy(b.data(), &p, b.size());
  return b;
}

PlayerRecord DecodePlayer(const uint8_t* bytes) {
  PlayerRecord p;
  std::memcpy(&p, bytes, sizeof p);
  return p;
}

static std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

bool ReadGridFile(const std::string& path, GridFile& file, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = SystemError(path);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 14];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  bool failed = std::ferror(f);  // a directory, for one, opens but cannot be read
  // fclose may change errno, so the read's value is kept and put back for the message.
  int readErrno = errno;
  std::fclose(f);
  if (failed) {
    errno = readErrno;
    error = SystemError(path);
    return false;
  }
  file.Records.clear();
  // With 139-byte records, 422 bytes give records 0 to 2 and 5 trailing bytes. An empty file gives
  // no records and still succeeds.
  size_t whole = bytes.size() / GridRecordSize;
  for (size_t r = 0; r < whole; ++r) file.Records.push_back(DecodeGrid(&bytes[r * GridRecordSize]));
  file.TrailingBytes = bytes.size() % GridRecordSize;
  return true;
}

bool WriteGridFile(const std::string& path, const std::vector<GridRecord>& grids, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = SystemError(path);
    return false;
  }
  std::array<uint8_t, GridRecordSize> zero{};
  out.write(reinterpret_cast<const char*>(zero.data()), zero.size());
  for (const GridRecord& g : grids) {
    auto b = EncodeGrid(g);
    out.write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // Closing flushes what is still buffered, so a full disk may show only in the check after it.
  out.close();
  if (!out) {
    error = SystemError(path);
    return false;
  }
  return true;
}

bool WritePlayerRecord(const std::string& path, const PlayerRecord& p, std::optional<uint32_t> record,
                       uint32_t& written, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  // "w+b" empties what it opens, so it is tried only when the file does not exist.
  if (!f && errno == ENOENT) f = std::fopen(path.c_str(), "w+b");
  if (!f) {
    error = SystemError(path);
    return false;
  }
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = size >= 0;
  uint64_t whole = ok ? static_cast<uint64_t>(size) / PlayerRecordSize : 0;
  // Bytes after the last whole record are not counted, so an appended record overwrites them.
  written = record ? *record : static_cast<uint32_t>(whole);
  // Records between the file's end and the one written are zeros: no player.
  std::array<uint8_t, PlayerRecordSize> zero{};
  // With 2 whole records and record 5 asked for, zeros go to 2, 3 and 4.
  for (uint64_t n = whole; ok && n < written; ++n)
    ok = std::fseek(f, static_cast<long>(n * PlayerRecordSize), SEEK_SET) == 0 &&
         std::fwrite(zero.data(), 1, zero.size(), f) == zero.size();
  auto b = EncodePlayer(p);
  ok = ok && std::fseek(f, static_cast<long>(uint64_t{written} * PlayerRecordSize), SEEK_SET) == 0 &&
       std::fwrite(b.data(), 1, b.size(), f) == b.size();
  if (!ok) error = SystemError(path);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = SystemError(path);
  }
  return ok;
}

}  // namespace gridtool
