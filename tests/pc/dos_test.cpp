/*
 * Exercises an emulated PC's DOS layer in two ways: by calling the pc:: functions directly, and by
 * raising interrupts 21h and 2Fh with loaded registers. The fixture gives each of its tests a new
 * machine with D: on a temporary host directory, so a test can prepare files on the host, act
 * through DOS and then look at the host again. Strings for interrupt calls travel through a
 * segment of the machine's memory. Direct calls return an error code, with 0 for success, while
 * failing file interrupts set the carry flag and leave the code in AX.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_services.h"
#include "pc/files/file_io.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

namespace {

// A machine with D: on a temporary directory.
struct DosTest : ::testing::Test {
  // The machine is declared first, so it exists before the constructor body mounts the drive;
  // destruction runs the other way, directory first.
  sim::Machine m;
  sim::TempDir d;
  DosTest() { sim::MountDrive('D', d); }

  // Where a DOS path leads on the host, relative to D:'s directory ("" when not found).
  std::string HostOf(std::string_view dos) {
    // A DOS error and a path that resolves but names nothing both end up as the same empty answer,
    // so tests that care which it was call ResolveDosPath themselves.
    pc::ResolvedPath r;
    if (pc::ResolveDosPath(dos, r) || !r.Exists) return "";
    // The extra 1 skips the slash after the directory's path. The host path must lie below that
    // directory, because substr throws if the start is past the end.
    return r.Host.substr(d.Path().size() + 1);
  }
};

TEST_F(DosTest, PathsAreFoundWhateverTheCase) {
  d.Write("bbs/Puzzle/grid.dat", "x");
  // This name and the next differ only in case, so the host's file system must keep case apart.
  // 'A' (41h) sorts before 'a' (61h), which makes DATA.TXT the first in byte order.
  d.Write("bbs/Puzzle/Data.txt", "mixed");
  d.Write("bbs/Puzzle/DATA.TXT", "upper");
  struct Case {
    const char* Dos;
    const char* Host;
  } cases[] = {
      {"D:\\BBS\\PUZZLE\\GRID.DAT", "bbs/Puzzle/grid.dat"},
      {"d:/bbs/puzzle/Grid.Dat", "bbs/Puzzle/grid.dat"},
      {"D:\\BBS\\PUZZLE\\Data.txt", "bbs/Puzzle/Data.txt"},   // exact spelling first
      {"D:\\BBS\\PUZZLE\\data.txt", "bbs/Puzzle/DATA.TXT"},   // else the first in byte order
      {"D:\\BBS\\.\\PUZZLE\\..\\PUZZLE\\GRID.DAT", "bbs/Puzzle/grid.dat"},
      {"D:\\BBS\\PUZZLE\\MISSING.DAT", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HostOf(c.Dos), c.Host) << c.Dos;

  pc::ResolvedPath r;
  EXPECT_EQ(pc::ResolveDosPath("d:\\bbs\\puzzle\\grid.dat", r), 0);
  // Besides the host path, the resolver gives the full DOS name in capitals, drive letter
  // included, however the program spelled it.
  EXPECT_EQ(r.Dos, "D:\\BBS\\PUZZLE\\GRID.DAT");
}

TEST_F(DosTest, BadPathsGiveDosErrors) {
  d.Write("bbs/file.txt", "x");
  pc::ResolvedPath r;
  EXPECT_EQ(pc::ResolveDosPath("D:\\NOWHERE\\FILE.TXT", r), pc::DosPathNotFound);
  EXPECT_EQ(pc::ResolveDosPath("D:\\BBS\\FILE.TXT\\X", r), pc::DosPathNotFound);  // a file is no directory
  EXPECT_EQ(pc::ResolveDosPath("D:\\..\\ETC", r), pc::DosPathNotFound);           // never above the root
  EXPECT_EQ(pc::ResolveDosPath("Q:\\FILE.TXT", r), pc::DosPathNotFound);          // no such drive
  EXPECT_EQ(pc::ResolveDosPath("D:\\BBS\\F*.TXT", r), pc::DosFileNotFound);
  uint16_t h;
  // Opening tells a missing last name (file not found) from a missing directory on the way to it
  // (path not found).
  EXPECT_EQ(pc::DosOpen("D:\\BBS\\NONE.TXT", pc::OpenRead, h), pc::DosFileNotFound);
  EXPECT_EQ(pc::DosOpen("D:\\NONE\\NONE.TXT", pc::OpenRead, h), pc::DosPathNotFound);
  EXPECT_EQ(pc::DosOpen("D:\\BBS", pc::OpenRead, h), pc::DosAccessDenied);
  // The file exists, so the error can only come from the mode: 0, 1 and 2 are read, write and
  // read/write, and 3 is none of them.
  EXPECT_EQ(pc::DosOpen("D:\\BBS\\FILE.TXT", 3, h), pc::DosInvalidAccessCode);
}

TEST_F(DosTest, NewFilesKeepTheProgramsSpelling) {
  d.MakeDir("bbs");
  uint16_t h = 0;
  // The existing directory is matched without regard to case and keeps its host spelling; the new
  // last name is stored exactly as given here.
  ASSERT_EQ(pc::DosCreate("D:\\BBS\\Slx.Log", 0, h), 0);
  EXPECT_EQ(pc::DosClose(h), 0);
  EXPECT_TRUE(d.Exists("bbs/Slx.Log"));
}

TEST_F(DosTest, AMappedFileIsOpenedWhereverItsDirectoryIs) {
  d.Write("puz/player.dat", "the door's");
  d.Write("guests/one.dat", "a guest's");
  ASSERT_TRUE(pc::MapDosFile("D:\\Puz\\Player.Dat", d.Path() + "/guests/one.dat"));
  ASSERT_EQ(pc::DosChangeDirectory("D:\\PUZ"), 0);
  // Drives count from 0 for A: here, so 3 is D:. The bare name in the loop needs both steps: the
  // directory set on D: and D: made the current drive.
  ASSERT_EQ(pc::DosSelectDrive(3), 0);
  // However the program spells it, relative or not.
  for (const char* dos : {"PLAYER.DAT", "d:\\puz\\player.dat", "D:\\PUZ\\..\\PUZ\\PLAYER.DAT"}) {
    uint16_t h = 0;
    ASSERT_EQ(pc::DosOpen(dos, pc::OpenRead, h), 0) << dos;
    char buf[16] = {};
    uint16_t got = 0;
    EXPECT_EQ(pc::DosRead(h, buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), "a guest's") << dos;
    pc::DosClose(h);
  }
  EXPECT_EQ(HostOf("D:\\PUZ\\GRID.DAT"), "");  // the rest of the directory is its own
  // A mapped file that is not there does not exist, even where the directory has one.
  ASSERT_TRUE(pc::MapDosFile("D:\\PUZ\\PLAYER.DAT", d.Path() + "/guests/none.dat"));
  uint16_t h = 0;
  // Mapping the same name again has replaced the first target. That call succeeded although the
  // host file is missing, since its absence shows only on opening.
  EXPECT_EQ(pc::DosOpen("PLAYER.DAT", pc::OpenRead, h), pc::DosFileNotFound);
  ASSERT_TRUE(pc::MapDosFile("", ""));
  EXPECT_EQ(HostOf("D:\\PUZ\\PLAYER.DAT"), "puz/player.dat");

  // A mapping takes only a full plain name. These lack a drive, lack a root, name no file, contain
  // "..", hold a wildcard or end in a backslash.
  for (const char* bad : {"PLAYER.DAT", "D:PLAYER.DAT", "D:\\", "D:\\PUZ\\..\\X", "D:\\P*Z\\X", "D:\\PUZ\\"})
    EXPECT_FALSE(pc::MapDosFile(bad, "/x")) << bad;
}

TEST_F(DosTest, EachDriveKeepsItsOwnCurrentDirectory) {
  d.MakeDir("games/puz");
  EXPECT_EQ(pc::DosCurrentDrive(), 2);  // C:
  ASSERT_EQ(pc::DosChangeDirectory("D:\\Games\\Puz"), 0);
  EXPECT_EQ(pc::DosCurrentDrive(), 2);  // DOS changes D:'s directory without selecting it
  // The two calls number drives differently: here 0 is A:, so D: is 3, while GetDir has 1 for A:
  // and 0 for the current drive, so D: is 4. This one also leaves out the drive and the leading
  // backslash.
  EXPECT_EQ(pc::DosCurrentDirectory(3), "GAMES\\PUZ");
  EXPECT_EQ(pc::GetDir(4), "D:\\GAMES\\PUZ");
  EXPECT_EQ(pc::GetDir(0), "C:\\");

  // The run time's ChDir with a drive alone only selects the drive.
  pc::ChDir("D:");
  EXPECT_EQ(pc::GetDir(0), "D:\\GAMES\\PUZ");
  d.Write("games/puz/player.dat", "x");
  d.Write("games/other.dat", "y");
  EXPECT_EQ(HostOf("PLAYER.DAT"), "games/puz/player.dat");
  EXPECT_EQ(HostOf("..\\OTHER.DAT"), "games/other.dat");
  EXPECT_EQ(HostOf("D:PLAYER.DAT"), "games/puz/player.dat");
  pc::ChDir("D:\\");
  EXPECT_EQ(pc::GetDir(0), "D:\\");
  EXPECT_EQ(pc::DosChangeDirectory("D:\\GAMES\\NONE"), pc::DosPathNotFound);
  EXPECT_EQ(pc::DosChangeDirectory("D:\\GAMES\\OTHER.DAT"), pc::DosPathNotFound);
  // Both failed changes, to a missing directory and to a file, left the current directory as it
  // was.
  EXPECT_EQ(pc::GetDir(0), "D:\\");
}

// Interrupt 21h calls with their strings in the machine's memory.
constexpr uint16_t DataSeg = 0x2000;
// Stores the text with a closing zero, as DOS expects of path names. The casts wrap the offset
// inside the 64 KB segment.
void PutString(uint16_t ofs, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) pc::PokeB(DataSeg, uint16_t(ofs + i), uint8_t(s[i]));
  pc::PokeB(DataSeg, uint16_t(ofs + s.size()), 0);
}
// The length read so far serves as the next offset. A zero byte must follow in the segment, since
// nothing else ends the loop.
std::string GetString(uint16_t ofs) {
  std::string s;
  while (char c = char(pc::PeekB(DataSeg, uint16_t(ofs + s.size())))) s += c;
  return s;
}

TEST_F(DosTest, Interrupt21DrivesAndDirectories) {
  d.MakeDir("bbs");
  pc::Registers r;
  PutString(0, "D:\\BBS");
  r.AX = 0x3B00;
  r.DS = DataSeg;
  r.DX = 0;
  pc::Intr(0x21, r);
  EXPECT_FALSE(r.Flags & pc::CarryFlag);
  // Clearing the registers keeps values of the last call out of the next one; in the calls below,
  // DX and CX are often zero only because of this.
  r = {};
  r.AX = 0x0E00;
  r.DX = 3;
  pc::Intr(0x21, r);
  r.AX = 0x1900;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.AL(), 3);
  r = {};
  // Function 47h takes the drive in DL, where 0 is the current one, and writes the directory to
  // DS:SI.
  r.AX = 0x4700;
  r.DS = DataSeg;
  r.SI = 0x100;
  pc::Intr(0x21, r);
  EXPECT_FALSE(r.Flags & pc::CarryFlag);
  EXPECT_EQ(GetString(0x100), "BBS");
  PutString(0, "D:\\NONE");
  r = {};
  r.AX = 0x3B00;
  r.DS = DataSeg;
  pc::Intr(0x21, r);
  EXPECT_TRUE(r.Flags & pc::CarryFlag);
  EXPECT_EQ(r.AX, pc::DosPathNotFound);
}

TEST_F(DosTest, Interrupt21Attributes) {
  d.Write("bbs/info.1", "x");
  d.Write("bbs/locked.dat", "x");
  // Only the read-only bit is passed, yet the file is expected to show the archive bit as well.
  ASSERT_EQ(pc::DosSetAttributes("D:\\BBS\\LOCKED.DAT", pc::AttrReadOnly), 0);
  struct Case {
    const char* Path;
    bool Fails;
    uint16_t Value;  // attributes, or the error
  } cases[] = {
      {"D:\\BBS", false, pc::AttrDirectory},
      {"D:\\BBS\\INFO.1", false, pc::AttrArchive},
      {"D:\\BBS\\LOCKED.DAT", false, pc::AttrArchive | pc::AttrReadOnly},
      {"D:\\BBS\\NONE.1", true, pc::DosFileNotFound},
      {"D:\\NONE\\NONE.1", true, pc::DosPathNotFound},
  };
  for (const Case& c : cases) {
    pc::Registers r;
    PutString(0, c.Path);
    r.AX = 0x4300;
    r.DS = DataSeg;
    pc::Intr(0x21, r);
    EXPECT_EQ(bool(r.Flags & pc::CarryFlag), c.Fails) << c.Path;
    // On success function 43h returns the attributes in CX; on failure AX holds the error.
    EXPECT_EQ(c.Fails ? r.AX : r.CX, c.Value) << c.Path;
  }
  uint16_t h;
  EXPECT_EQ(pc::DosOpen("D:\\BBS\\LOCKED.DAT", pc::OpenReadWrite, h), pc::DosAccessDenied);
  ASSERT_EQ(pc::DosOpen("D:\\BBS\\LOCKED.DAT", pc::OpenRead | pc::ShareDenyNone, h), 0);
  EXPECT_EQ(pc::DosClose(h), 0);
}

TEST_F(DosTest, Interrupt21FilesByHandle) {
  d.MakeDir("bbs");
  pc::Registers r;
  PutString(0, "D:\\BBS\\NOTE.TXT");
  PutString(0x200, "hello");
  r.AX = 0x3C00;
  r.CX = 0;
  r.DS = DataSeg;
  pc::Intr(0x21, r);
  ASSERT_FALSE(r.Flags & pc::CarryFlag);
  // The handle must be saved now, because the next line clears AX.
  uint16_t h = r.AX;
  r = {};
  r.AX = 0x4000;
  r.BX = h;
  r.CX = 5;
  r.DS = DataSeg;
  r.DX = 0x200;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.AX, 5);
  r = {};
  r.AX = 0x4200;  // back to offset 1
  r.BX = h;
  r.DX = 1;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.AX, 1);
  r = {};
  r.AX = 0x3F00;
  r.BX = h;
  r.CX = 10;
  r.DS = DataSeg;
  r.DX = 0x300;
  pc::Intr(0x21, r);
  // Five bytes were written and the position is 1, so a request for 10 gets the remaining 4.
  EXPECT_EQ(r.AX, 4);
  // Reading adds no closing zero, so only the four bytes that were read are compared.
  EXPECT_EQ(GetString(0x300).substr(0, 4), "ello");
  r = {};
  r.AX = 0x3E00;
  r.BX = h;
  pc::Intr(0x21, r);
  EXPECT_FALSE(r.Flags & pc::CarryFlag);
  r.AX = 0x3E00;
  r.BX = h;
  pc::Intr(0x21, r);
  EXPECT_TRUE(r.Flags & pc::CarryFlag);
  EXPECT_EQ(r.AX, pc::DosInvalidHandle);
  EXPECT_EQ(d.Read("bbs/NOTE.TXT"), "hello");
}

TEST_F(DosTest, HandlesRunOut) {
  d.Write("f.txt", "x");
  uint16_t h;
  int opened = 0;
  while (pc::DosOpen("D:\\F.TXT", pc::OpenRead, h) == 0) ++opened;
  // Five handles are already taken by the standard devices DOS gives each program.
  EXPECT_EQ(opened, pc::MaxHandles - 5);
  EXPECT_EQ(pc::DosOpen("D:\\F.TXT", pc::OpenRead, h), pc::DosTooManyOpenFiles);
}

TEST(DosServices, DateAndTimeComeFromTheLocalClock) {
  sim::Machine m;
  m.SetClock(2026, 12, 22, 13, 45, 30, 250000);  // a Tuesday
  pc::Registers r;
  r.AX = 0x2A00;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.CX, 2026);
  EXPECT_EQ(r.DH(), 12);
  EXPECT_EQ(r.DL(), 22);
  EXPECT_EQ(r.AL(), 2);
  r.AX = 0x2C00;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.CH(), 13);
  EXPECT_EQ(r.CL(), 45);
  EXPECT_EQ(r.DH(), 30);
  // The clock was set to 250000 microseconds, which is 25 hundredths of a second.
  EXPECT_EQ(r.DL(), 25);
  m.SetClock(2000, 2, 29, 0, 0, 0);  // a Tuesday of a leap year
  r.AX = 0x2A00;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.CX, 2000);
  EXPECT_EQ(r.DH(), 2);
  EXPECT_EQ(r.DL(), 29);
  EXPECT_EQ(r.AL(), 2);
}

TEST(DosServices, VersionAndShareCheck) {
  sim::Machine m;
  pc::Registers r;
  r.AX = 0x3001;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.AL(), 6);
  EXPECT_EQ(r.AH(), 22);
  r.AX = 0x1000;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.AL(), 0x00);
  pc::ShareInstalled = true;
  r.AX = 0x1000;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.AL(), 0xFF);
}

TEST(DosServices, MultitaskerProbesGetPlainDosAnswers) {
  sim::Machine m;
  pc::Registers r;
  r.AX = 0x160A;  // Windows
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.AX, 0x160A);
  r.AX = 0x1680;  // release the time slice: nobody takes it
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.AX, 0x1680);
  r.AX = 0x2B01;  // the set-date call with an invalid date
  // As a date this is year 17477 and month 83, far outside what DOS accepts.
  r.CX = 0x4445;
  r.DX = 0x5351;
  pc::Intr(0x21, r);
  EXPECT_EQ(r.AL(), 0xFF);
}

TEST_F(DosTest, FaultsFailTheNamedFilesCalls) {
  d.Write("bbs/player.dat", std::string(120, 'p'));
  d.Write("bbs/grid.dat", std::string(10, 'g'));
  // The last argument limits how often the fault strikes. Without it, as on the next line, each
  // matching call fails.
  sim::FailDos(pc::DosCall::Open, "PLAYER.DAT", pc::DosAccessDenied, 1);
  sim::FailDos(pc::DosCall::Read, "D:\\BBS\\GRID.DAT", 30);
  uint16_t h;
  EXPECT_EQ(pc::DosOpen("D:\\BBS\\PLAYER.DAT", pc::OpenRead, h), pc::DosAccessDenied);
  ASSERT_EQ(pc::DosOpen("D:\\BBS\\PLAYER.DAT", pc::OpenRead, h), 0);  // only once
  char buf[10];
  uint16_t done;
  EXPECT_EQ(pc::DosRead(h, buf, 10, done), 0);
  EXPECT_EQ(pc::DosClose(h), 0);
  ASSERT_EQ(pc::DosOpen("d:\\bbs\\grid.dat", pc::OpenRead, h), 0);
  EXPECT_EQ(pc::DosRead(h, buf, 10, done), 30);
  EXPECT_EQ(pc::DosRead(h, buf, 10, done), 30);
  EXPECT_EQ(pc::DosClose(h), 0);
  // Calls that were made to fail are counted too: one failed open and one that worked.
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "PLAYER.DAT"), 2);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Read, "D:\\BBS\\GRID.DAT"), 2);
  EXPECT_EQ(sim::DosCalls().front().Error, pc::DosAccessDenied);
}

}  // namespace
