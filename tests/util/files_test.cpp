/*
 * Checks the path, text-line and heap helpers against a simulated machine. The file tests mount a
 * temporary directory as drive D, so contents are laid down and read back from the host side while
 * the helpers see only DOS paths. Where a helper is expected to end the program, it runs inside a
 * small program started on the machine, and the exit code and message are examined afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/util/files.h"
#include "door/util/heap.h"
#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

using door::AddBackslash;
using door::AllocBlock;
using door::AppendTextLine;
using door::FileExists;
using door::FreeBlock;
using door::GetProgramDirectory;
using door::GetStartDirectory;
using door::ReadTextLine;
using door::StripBackslash;

namespace {

struct UtilFiles : ::testing::Test {
  // Declared before the directory, so the machine exists before the drive is mounted and is
  // destroyed after the directory.
  sim::Machine m;
  sim::TempDir d;
  UtilFiles() { sim::MountDrive('D', d); }
};

TEST(Paths, Backslashes) {
  EXPECT_EQ(AddBackslash("C:"), "C:");
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:\\"), "C:\\");
  EXPECT_EQ(AddBackslash("C:\\GAMES"), "C:\\GAMES\\");
  EXPECT_EQ(StripBackslash("C:\\GAMES\\"), "C:\\GAMES");
  // Only one backslash is taken off, even when the path ends in two.
  EXPECT_EQ(StripBackslash("C:\\\\"), "C:\\");
  EXPECT_EQ(StripBackslash("C:"), "C:");
}

TEST_F(UtilFiles, ProgramAndStartDirectoriesAreTakenOnce) {
  pc::ProgramPath = "d:\\games\\puz\\x\\slx";
  d.MakeDir("elsewhere");
  sim::StartIn("D:\\Elsewhere");
  EXPECT_EQ(GetProgramDirectory(), "D:\\GAMES\\PUZ\\X");
  EXPECT_EQ(GetStartDirectory(), "D:\\ELSEWHERE");
  // Both sources change after the first calls, yet the answers stay: a program must have its path
  // and start directory set before it first asks.
  pc::ProgramPath = "C:\\SLX";
  sim::StartIn("C:\\");
  EXPECT_EQ(GetProgramDirectory(), "D:\\GAMES\\PUZ\\X");
  EXPECT_EQ(GetStartDirectory(), "D:\\ELSEWHERE");
}

TEST(Paths, AProgramInARootGetsTheDriveAlone) {
  sim::Machine m;
  pc::ProgramPath = "C:\\SLX";
  EXPECT_EQ(GetProgramDirectory(), "C:");
  EXPECT_EQ(GetStartDirectory(), "C:\\");
}

TEST_F(UtilFiles, FileExistsOnlyForFiles) {
  d.Write("bbs/info.1", "x");
  EXPECT_TRUE(FileExists("D:\\BBS\\INFO.1"));
  EXPECT_FALSE(FileExists("D:\\BBS"));
  EXPECT_FALSE(FileExists("D:\\BBS\\INFO.2"));
  EXPECT_FALSE(FileExists("D:\\NONE\\INFO.1"));
  EXPECT_FALSE(FileExists("Q:\\INFO.1"));
  EXPECT_FALSE(FileExists(""));
}

TEST_F(UtilFiles, ReadTextLineGivesOneLineOrNothing) {
  // The 300-character line is cut to 255 and its tail is dropped, not handed out as the next line:
  // number 5 is still "last", which has no line end.
  d.Write("t.txt", "one\r\n\r\nthree\r\n" + std::string(300, 'x') + "\r\nlast");
  struct Case {
    uint16_t N;
    std::string Line;
  } cases[] = {{0, ""}, {1, "one"}, {2, ""}, {3, "three"}, {4, std::string(255, 'x')}, {5, "last"}, {6, ""}, {65535, ""}};
  for (const Case& c : cases) EXPECT_EQ(ReadTextLine("D:\\T.TXT", c.N), c.Line) << c.N;
  EXPECT_EQ(ReadTextLine("D:\\NONE.TXT", 1), "");
  EXPECT_EQ(ReadTextLine("", 1), "");
  EXPECT_EQ(pc::DosOpenHandles(), 0);
}

TEST_F(UtilFiles, AppendTextLineCreatesThenAppends) {
  AppendTextLine("D:\\SLX.LOG", "first");
  AppendTextLine("D:\\SLX.LOG", "second");
  AppendTextLine("", "nowhere");
  EXPECT_EQ(d.Read("SLX.LOG"), "first\r\nsecond\r\n");
}

// Another node's call makes the log and writes its line between this call's look and its
// making of the file: that line stays.
TEST_F(UtilFiles, AppendTextLineKeepsALogMadeMeanwhileByAnotherNode) {
  // The hook's lambda captures nothing, so it reaches the fixture's directory through this static
  // pointer.
  static sim::TempDir* dir;
  dir = &d;
  pc::DosFaultHook = [](pc::DosCall call, std::string_view) {
    if (call == pc::DosCall::Create) dir->Write("SLX.LOG", "other node\r\n");
    return 0;
  };
  AppendTextLine("D:\\SLX.LOG", "this node");
  // The hook is global and would outlive the directory it writes to, so it is cleared before the
  // test ends.
  pc::DosFaultHook = nullptr;
  EXPECT_EQ(d.Read("SLX.LOG"), "other node\r\nthis node\r\n");
  EXPECT_EQ(pc::DosOpenHandles(), 0);
}

void ReadFailingLine() {
  ReadTextLine("D:\\INFO.1", 1);
  // Reached only if the helper returns; exit code 0 would then show that the failure was missed.
  pc::Halt(0);
}

void AppendFailingLine() {
  AppendTextLine("D:\\SLX.LOG", "line");
  pc::Halt(0);
}

// A failed open, read, write or close inside the helpers ends the program with its error.
TEST(FileHelpers, AFailedFileOperationEndsTheProgram) {
  struct Case {
    const char* Name;
    void (*Program)();
    pc::DosCall Call;
    const char* File;
    int Error;
  } cases[] = {
      {"read", ReadFailingLine, pc::DosCall::Read, "INFO.1", 30},
      {"open for reading", ReadFailingLine, pc::DosCall::Open, "INFO.1", 5},
      {"create", AppendFailingLine, pc::DosCall::Create, "SLX.LOG", 5},
      {"write", AppendFailingLine, pc::DosCall::Write, "SLX.LOG", 101},
      {"close", AppendFailingLine, pc::DosCall::Close, "SLX.LOG", 6},
  };
  for (const Case& c : cases) {
    sim::Machine m;
    sim::TempDir d;
    sim::MountDrive('D', d);
    // INFO.1 must exist for the read to be reached, while SLX.LOG is left absent so that appending
    // goes through Create.
    d.Write("INFO.1", "x\r\n");
    sim::FailDos(c.Call, c.File, c.Error);
    m.Start(c.Program);
    ASSERT_TRUE(m.Ended()) << c.Name;
    EXPECT_EQ(m.ExitCode(), c.Error) << c.Name;
    ASSERT_EQ(m.Messages().size(), 1u) << c.Name;
    EXPECT_EQ(m.Messages()[0], "Runtime error " + std::to_string(c.Error)) << c.Name;
  }
}

TEST(Heap, BlocksComeAndGoAndExhaustionGivesNull) {
  sim::Machine m;
  pc::HeapNonFatal = true;
  // After the first 972 bytes only 28 of the 1000 remain, so the second request must fail.
  pc::HeapSize = 1000;
  char* p = nullptr;
  ASSERT_TRUE(AllocBlock(p, 972));
  ASSERT_NE(p, nullptr);
  // Starts non-null, so the check below proves that the failed call itself cleared the pointer.
  char* q = reinterpret_cast<char*>(1);
  EXPECT_FALSE(AllocBlock(q, 972));
  EXPECT_EQ(q, nullptr);
  FreeBlock(p, 972);
  EXPECT_EQ(p, nullptr);
  FreeBlock(p, 972);  // a null pointer is left alone
  EXPECT_EQ(pc::MemAvail(), 1000u);
}

}  // namespace
