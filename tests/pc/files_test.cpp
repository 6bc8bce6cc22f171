#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/counted_string.h"
#include "pc/dos_errors.h"
#include "pc/dos_files.h"
#include "pc/file_io.h"
#include "pc/record_file.h"
#include "pc/runtime.h"
#include "pc/text_file.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

namespace {

struct FilesTest : ::testing::Test {
  sim::Machine m;
  sim::TempDir d;
  FilesTest() { sim::MountDrive('D', d); }

  std::vector<std::string> ReadAll(std::string_view dosName) {
    pc::TextFile f;
    pc::Assign(f, dosName);
    pc::Reset(f);
    std::vector<std::string> lines;
    while (!pc::Eof(f)) {
      pc::CountedString<255> s;
      pc::ReadLn(f, s);
      lines.push_back(s.Str());
    }
    pc::Close(f);
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST_F(FilesTest, TextLinesEndAtCrLfLfOrCrAndTheTextAtCtrlZ) {
  struct Case {
    std::string Bytes;
    Lines Expected;
  } cases[] = {
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
      {"one\r\ntwo\r\n\x1A" "after", {"one", "two"}},
      {"one\x1Atwo", {"one"}},
      {"", {}},
      {"\n", {""}},
      // a CR LF split between two reads of the file's buffer is one line end
      {std::string(127, 'a') + "\r\nnext", {std::string(127, 'a'), "next"}},
  };
  for (const Case& c : cases) {
    d.Write("t.txt", c.Bytes);
    EXPECT_EQ(ReadAll("D:\\T.TXT"), c.Expected) << testing::PrintToString(c.Bytes);
  }
}

TEST_F(FilesTest, LongLinesAreCutAndTheRestSkipped) {
  d.Write("t.txt", std::string(300, 'x') + "\r\nsecond\r\n");
  Lines lines = ReadAll("D:\\T.TXT");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "second");
}

TEST_F(FilesTest, WrittenLinesEndInCrLfAndAppendGoesToTheEndOfTheText) {
  pc::TextFile f;
  pc::Assign(f, "D:\\LOG.TXT");
  pc::Rewrite(f);
  pc::WriteLn(f, "first");
  pc::Write(f, std::string(200, 'b'));  // more than the buffer holds
  pc::WriteLn(f);
  pc::Close(f);
  EXPECT_EQ(d.Read("LOG.TXT"), "first\r\n" + std::string(200, 'b') + "\r\n");

  d.Write("old.txt", "abc\r\n\x1A");
  pc::Assign(f, "D:\\OLD.TXT");
  pc::Append(f);
  pc::WriteLn(f, "def");
  pc::Close(f);
  EXPECT_EQ(d.Read("old.txt"), "abc\r\ndef\r\n");

  d.Write("plain.txt", "abc");
  pc::Assign(f, "D:\\PLAIN.TXT");
  pc::Append(f);
  pc::WriteLn(f, "def");
  pc::Close(f);
  EXPECT_EQ(d.Read("plain.txt"), "abcdef\r\n");
}

TEST_F(FilesTest, WithChecksOffTheErrorWaitsForIOResult) {
  pc::IoChecks = false;
  pc::TextFile f;
  pc::Assign(f, "D:\\NONE.TXT");
  pc::Reset(f);
  pc::Close(f);  // does nothing while an error waits
  EXPECT_EQ(pc::IOResult(), pc::DosFileNotFound);
  EXPECT_EQ(pc::IOResult(), 0);
  pc::Close(f);
  EXPECT_EQ(pc::IOResult(), pc::RtFileNotOpen);

  sim::FailDos(pc::DosCall::Write, "LOG.TXT", 29);
  pc::Assign(f, "D:\\LOG.TXT");
  pc::Rewrite(f);
  pc::WriteLn(f, "x");
  pc::Close(f);
  EXPECT_EQ(pc::IOResult(), 29);
  EXPECT_EQ(pc::DosOpenHandles(), 0);
}

void OpenMissingFile() {
  pc::TextFile f;
  pc::Assign(f, "D:\\NONE.TXT");
  pc::Reset(f);
  pc::Halt(0);
}

TEST_F(FilesTest, WithChecksOnAFailureEndsTheProgram) {
  m.Start(OpenMissingFile);
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), pc::DosFileNotFound);
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0], "Runtime error 2");
}

TEST_F(FilesTest, RecordFilesCountWholeRecordsAndReadPastTheEndIsError100) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += std::string(60, char('0' + i));
  bytes += std::string(19, 'z');
  d.Write("player.dat", bytes);
  pc::IoChecks = false;
  pc::RecordFile f;
  pc::Assign(f, "D:\\PLAYER.DAT");
  pc::Reset(f, 60);
  ASSERT_EQ(pc::IOResult(), 0);
  EXPECT_EQ(pc::FileSize(f), 10u);
  char rec[60];
  pc::Seek(f, 9);
  pc::Read(f, rec);
  EXPECT_EQ(pc::IOResult(), 0);
  EXPECT_EQ(std::string(rec, 60), std::string(60, '9'));
  EXPECT_EQ(pc::FilePos(f), 10u);
  EXPECT_TRUE(pc::Eof(f));
  pc::Seek(f, 0);
  pc::Read(f, rec);
  EXPECT_EQ(rec[0], '0');
  pc::Seek(f, 10);
  pc::Read(f, rec);  // only 19 bytes there
  EXPECT_EQ(pc::IOResult(), pc::RtDiskReadError);
  pc::Close(f);
  EXPECT_EQ(pc::IOResult(), 0);
}

TEST_F(FilesTest, RecordFilesOpenWithFileMode) {
  d.Write("player.dat", std::string(60, 'p'));
  ASSERT_EQ(pc::DosSetAttributes("D:\\PLAYER.DAT", pc::AttrReadOnly), 0);
  pc::IoChecks = false;
  pc::RecordFile f;
  pc::Assign(f, "D:\\PLAYER.DAT");
  pc::Reset(f, 60);  // FileMode 2: read/write
  EXPECT_EQ(pc::IOResult(), pc::DosAccessDenied);
  pc::FileMode = pc::OpenRead | pc::ShareDenyNone;
  pc::Reset(f, 60);
  EXPECT_EQ(pc::IOResult(), 0);
  EXPECT_EQ(pc::FileSize(f), 1u);
  pc::Close(f);
}

}  // namespace
