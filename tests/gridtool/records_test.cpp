/*
 * Pins down the byte layout of grid and player records and the way files of them are written and
 * read. The layout tests fill a record, encode it and look at single bytes, then decode and encode
 * again to show that nothing is lost. The file tests write through the library and read the raw
 * bytes back, so that a mistake shared by writer and reader would still show. The last tests do
 * the same through the tool's player command.
 */
#include <gtest/gtest.h>

#include "tests/gridtool/gridtool_test_util.h"
#include "tools/gridtool/grid_file.h"

using namespace gridtool;
using namespace gridtool_test;

namespace {

// Sixteen blocks of 3 bytes fill offsets 0 to 47, so Blocks[i] starts at 3 * i. ExpertMoves and
// Level follow at 48 and 49, and the 89 bytes of Rest run from 50 to 138.
TEST(GridRecordLayout, FieldsSitAtTheirOffsets) {
  GridRecord g;
  g.Blocks[0] = BlockRecord{2, 5, 1};    // block 1 at offsets 0..2
  g.Blocks[11] = BlockRecord{3, 3, 0};   // block 12 at 33..35
  g.Blocks[15] = BlockRecord{4, 6, 0};   // block 16 at 45..47
  g.ExpertMoves = 37;
  g.Level = 4;
  // The first and last bytes of Rest mark both of its ends.
  g.Rest[0] = 0xAA;
  g.Rest[88] = 0x55;
  auto b = EncodeGrid(g);
  ASSERT_EQ(b.size(), 139u);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[33], 3);
  EXPECT_EQ(b[34], 3);
  EXPECT_EQ(b[35], 0);
  EXPECT_EQ(b[45], 4);
  EXPECT_EQ(b[46], 6);
  EXPECT_EQ(b[48], 37);
  EXPECT_EQ(b[49], 4);
  EXPECT_EQ(b[50], 0xAA);
  EXPECT_EQ(b[138], 0x55);
  EXPECT_EQ(EncodeGrid(DecodeGrid(b.data())), b);
}

// Two grids make a file of three records, because grid numbers start at 1 and record 0 is only
// filler. Grid 2 therefore starts at 2 * 139 = 278.
TEST(GridFile, RecordZeroIsZerosAndGridNStartsAt139TimesN) {
  ScratchDir dir;
  GridRecord a, b;
  a.Blocks[11] = BlockRecord{1, 3, 0};
  a.Level = 1;
  b.Blocks[11] = BlockRecord{2, 3, 0};
  b.Level = 2;
  std::string error;
  ASSERT_TRUE(WriteGridFile(dir.File("GRID.DAT"), {a, b}, error)) << error;
  std::vector<uint8_t> bytes = ReadBytes(dir.File("GRID.DAT"));
  ASSERT_EQ(bytes.size(), 3u * 139);
  for (int i = 0; i < 139; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[139 + 33], 1);     // grid 1, red block's column
  EXPECT_EQ(bytes[139 + 49], 1);     // grid 1, level
  EXPECT_EQ(bytes[278 + 33], 2);
  EXPECT_EQ(bytes[278 + 49], 2);

  bytes.push_back(7);  // a stray byte after the last record
  WriteBytes(dir.File("GRID.DAT"), bytes);
  GridFile file;
  // The 418 bytes are three whole records and one byte over. Reading still succeeds and reports
  // the leftover; Records keeps record 0, so its index is the grid number.
  ASSERT_TRUE(ReadGridFile(dir.File("GRID.DAT"), file, error));
  ASSERT_EQ(file.Records.size(), 3u);
  EXPECT_EQ(file.TrailingBytes, 1u);
  EXPECT_EQ(file.Records[2].Level, 2);
}

// The count byte and 44 characters take offsets 0 to 44, and the single-byte fields follow at 45
// and 46. TotalMoves takes 47 to 50, and the nine bytes of Rest end at 59.
TEST(PlayerRecordLayout, FieldsSitAtTheirOffsets) {
  PlayerRecord p;
  p.PlayerName.Count = 3;
  p.PlayerName.Chars[0] = 'A';
  p.PlayerName.Chars[2] = 'C';
  p.PlayerName.Chars[43] = 'Z';  // past the count: kept as found
  p.SpeedClass = 2;
  p.GridReached = 41;
  const uint8_t moves[4] = {0x04, 0x03, 0x02, 0x01};  // 0x01020304
  std::memcpy(p.TotalMoves, moves, sizeof moves);
  p.Rest[8] = 9;
  auto b = EncodePlayer(p);
  ASSERT_EQ(b.size(), 60u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 'A');
  EXPECT_EQ(b[3], 'C');
  EXPECT_EQ(b[44], 'Z');
  EXPECT_EQ(b[45], 2);
  EXPECT_EQ(b[46], 41);
  EXPECT_EQ(b[47], 0x04);  // little-endian
  EXPECT_EQ(b[50], 0x01);
  EXPECT_EQ(b[59], 9);
  EXPECT_EQ(EncodePlayer(DecodePlayer(b.data())), b);
}

TEST(PlayerFile, AppendsWritesAtARecordAndPadsWithEmptyRecords) {
  ScratchDir dir;
  std::string path = dir.File("PLAYER.DAT"), error;
  PlayerRecord a, b;
  a.PlayerName = "a";
  a.GridReached = 5;
  b.PlayerName = "b";
  b.GridReached = 9;
  // An unlikely start value, so that the first check proves the call has set it.
  uint32_t at = 99;
  ASSERT_TRUE(WritePlayerRecord(path, a, std::nullopt, at, error)) << error;  // creates the file
  EXPECT_EQ(at, 0u);
  ASSERT_TRUE(WritePlayerRecord(path, a, std::nullopt, at, error));
  EXPECT_EQ(at, 1u);
  // The file has two records here, so writing at 4 has to fill the gap first.
  ASSERT_TRUE(WritePlayerRecord(path, b, 4u, at, error));  // records 2 and 3 become empty
  EXPECT_EQ(at, 4u);
  ASSERT_TRUE(WritePlayerRecord(path, b, 0u, at, error));  // in place, the rest kept
  std::vector<uint8_t> bytes = ReadBytes(path);
  // Still five records: writing at 0 replaced that record without cutting off or lengthening the
  // file.
  ASSERT_EQ(bytes.size(), 5u * 60);
  EXPECT_EQ(bytes[0 * 60 + 46], 9);
  EXPECT_EQ(bytes[1 * 60 + 46], 5);
  for (int i = 2 * 60; i < 4 * 60; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[4 * 60 + 1], 'b');

  bytes.resize(5 * 60 + 7);  // a partial record at the end is not a record: the next one replaces it
  WriteBytes(path, bytes);
  // 307 bytes hold five whole records, so the new one goes to number 5 at offset 300, over the 7
  // loose bytes, and the file ends at 360.
  ASSERT_TRUE(WritePlayerRecord(path, a, std::nullopt, at, error));
  EXPECT_EQ(at, 5u);
  EXPECT_EQ(ReadBytes(path).size(), 6u * 60);
}

TEST(PlayerCommand, WritesTheRecordTheProgramReads) {
  ScratchDir dir;
  std::string path = dir.File("PLAYER.DAT");
  // The arguments pass through a shell, so a name with a space needs its quotes.
  RunResult r = RunTool("player " + path + " --name 'Demo Caller' --speed 2 --reached 41");
  ASSERT_EQ(r.Status, 0) << r.Out;
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 60u);
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 12), "Demo Caller");
  EXPECT_EQ(bytes[45], 2);
  EXPECT_EQ(bytes[46], 41);
  for (int i = 47; i < 60; ++i) EXPECT_EQ(bytes[i], 0) << i;

  // Record numbers count from 0. Asking for 2 when only record 0 exists leaves an empty record 1
  // and a file of 3 * 60 = 180 bytes.
  r = RunTool("player " + path + " --name Second --speed 4 --reached 3 --record 2");
  ASSERT_EQ(r.Status, 0) << r.Out;
  bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 180u);
  EXPECT_EQ(bytes[60], 0);  // record 1: no player
  EXPECT_EQ(bytes[120], 6);
  EXPECT_EQ(bytes[120 + 45], 4);
}

// Just outside each limit: speeds 0 and 5 around 1 to 4, 256 for a one-byte field, and a name of
// 45 characters where 44 fit. An empty name, no name at all and a negative record number are
// refused as well.
TEST(PlayerCommand, RefusesValuesTheRecordCannotHold) {
  ScratchDir dir;
  std::string path = dir.File("PLAYER.DAT");
  for (const char* args : {"--name X --speed 0 --reached 1", "--name X --speed 5 --reached 1",
                           "--name X --speed 1 --reached 256", "--name '' --speed 1 --reached 1",
                           "--name 123456789012345678901234567890123456789012345 --speed 1 --reached 1",
                           "--speed 1 --reached 1", "--name X --speed 1 --reached 1 --record -1"}) {
    RunResult r = RunTool("player " + path + " " + args);
    EXPECT_EQ(r.Status, 2) << args << "\n" << r.Out;
  }
  // One check after the loop is enough, since all the cases share the path: a refusal must come
  // before the file is created.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
