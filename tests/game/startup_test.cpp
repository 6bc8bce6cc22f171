/*
 * Runs the whole program on a simulated DOS machine and checks how it starts up and how it ends. A
 * test writes an info file and a player file into a scratch directory mounted as drive D, sets the
 * program's DOS path, starts the program and lets it run to its end. It then compares the globals
 * Door, Game and Player, the recorded DOS calls and the exit steps gathered by Observe with what
 * the files should have led to. The gathered steps are file-level state that outlives a test, so
 * the fixture resets them before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/call/exit_handling.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "game/game_state.h"
#include "game/info_file.h"
#include "game/player_file.h"
#include "game/program.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_services.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

using door::Door;
using door::DoorExit;
using door::GetProgramName;
using door::GetProgramVersion;
using door::GetSysopFirstName;
using door::GetSysopFullName;
using door::GetUserFirstName;
using door::GetUserFullName;
using door::GetUserLastName;
using door::PortExitStep;
using door::UtilityExit;
using game::Game;
using game::InfoLines;
using game::Player;
using game::ProgramEntry;

namespace {

// The exit steps as the run time calls them, and whether a message had been shown then.
std::vector<pc::ExitProcedure> steps;
bool messageBeforeExitStep = false;
// Observe reads messages through this pointer, so it has to point at the running machine before
// the first exit step is reported. Tests that build their own machine set it again.
sim::Machine* current = nullptr;
// The flag is only raised here and lowered by the fixture's constructor, so a message seen at one
// step still counts after later steps.
void Observe(pc::ExitProcedure p) {
  steps.push_back(p);
  if (!current->Messages().empty()) messageBeforeExitStep = true;
}
// Comparing whole vectors also catches a step that is left out, repeated or out of place.
const std::vector<pc::ExitProcedure> ChainInOrder = {DoorExit, PortExitStep, UtilityExit};

// A player file of n records; record i has GridReached i + 2 and SpeedClass i % 4 + 1,
// followed by `extra` bytes.
std::string PlayerFile(int n, int extra = 0) {
  // Byte 0 holds the name's length, 4, and the name follows it. Record 3 gets SpeedClass 3 % 4 + 1
  // = 4 and GridReached 3 + 2 = 5. Starting at 2 keeps GridReached apart from 0, which the tests
  // read as "nothing loaded".
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    std::string rec(60, '\0');
    rec[0] = 4;
    rec.replace(1, 4, "Anna");
    rec[45] = char(i % 4 + 1);
    rec[46] = char(i + 2);
    bytes += rec;
  }
  return bytes + std::string(extra, 'x');
}

// An empty entry still yields a bare line end, so the entries after it keep their line numbers.
std::string InfoFile(std::vector<std::string> lines) {
  std::string s;
  for (auto& l : lines) s += l + "\r\n";
  return s;
}

const std::vector<std::string> TypicalInfo = {
    "joe SYSOP",
    "mary ann smith",
    "258",
    "28800",
    "57600",
    "45",
    "1",
    "The Very Long Name Of A Bulletin Board System That Goes On And On",
    "",
    "",
    "3",
    "",
};

struct ProgramTest : ::testing::Test {
  sim::Machine m;
  sim::TempDir d;
  ProgramTest() {
    sim::MountDrive('D', d);
    steps.clear();
    messageBeforeExitStep = false;
    current = &m;
    pc::ExitStepObserver = Observe;
  }
  ~ProgramTest() override {
    current = nullptr;
    pc::ConsoleWrite = nullptr;
  }
  // A failed ASSERT returns from Run only, so the calling test still goes on to its own
  // expectations.
  void Run() {
    m.Start(ProgramEntry);
    ASSERT_TRUE(m.RunToEnd(60));
  }
};

// The program starts in a directory that holds neither file, so both must be found from the
// program's own path.
TEST_F(ProgramTest, ReadsTheInfoFileBesideItAndOpensThePlayerFileInTheParent) {
  d.Write("GAMES/PUZ/X/INFO.1", InfoFile(TypicalInfo));
  d.Write("GAMES/PUZ/PLAYER.DAT", PlayerFile(5));
  d.MakeDir("ELSEWHERE");
  sim::PutProgram("D:\\GAMES\\PUZ\\X\\SLX");
  sim::StartIn("D:\\ELSEWHERE");
  Run();
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_TRUE(m.Messages().empty());
  EXPECT_EQ(Game.InfoFilePath, "D:\\GAMES\\PUZ\\X\\INFO.1");
  // Twelve opens for an info file of twelve lines.
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "D:\\GAMES\\PUZ\\X\\INFO.1"), 12);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "D:\\GAMES\\PUZ\\PLAYER.DAT"), 2);  // counted, then read
  // Port 2 has no UART on this machine: the call ends at port opening, logged in the parent
  // door's directory.
  std::string log = d.Read("GAMES/PUZ/SLX.LOG");
  EXPECT_NE(log.find(" SLX Node 1 Newcomer Async Structure was NOT initialized properly!\r\n"), std::string::npos) << log;

  EXPECT_EQ(GetSysopFirstName(), "Joe");
  EXPECT_EQ(GetSysopFullName(), "Joe Sysop");
  EXPECT_EQ(GetUserFirstName(), "Mary");
  EXPECT_EQ(GetUserLastName(), "Annsmith");
  EXPECT_EQ(GetUserFullName(), "Mary Annsmith");
  EXPECT_EQ(Door.PortNumber, 2);
  EXPECT_EQ(Door.ConnectSpeed, 28800);
  EXPECT_EQ(Door.PortSpeed, 57600);
  EXPECT_EQ(Door.TimeLimit, 45);
  EXPECT_EQ(Door.GraphicsMode, 1);
  EXPECT_EQ(Door.BbsName, TypicalInfo[7].substr(0, 50));
  EXPECT_EQ(GetProgramName(), "SLX");
  EXPECT_EQ(GetProgramVersion(), ".5");
  EXPECT_EQ(Door.LogFileName, "SLX.LOG");
  EXPECT_EQ(Game.GridFileName, "GRID.DAT");
  EXPECT_EQ(Game.PlayerRecordNumber, 3);
  // Record 3 of PlayerFile holds 3 + 2.
  EXPECT_EQ(Player.GridReached, 5);
  EXPECT_EQ(Player.SpeedClass, 4);
  EXPECT_EQ(Player.PlayerName, "Anna");

  EXPECT_EQ(steps, ChainInOrder);
  // The directory the program was started in must be current again at the end.
  EXPECT_EQ(pc::GetDir(0), "D:\\ELSEWHERE");
  EXPECT_EQ(pc::DosOpenHandles(), 0);
  // Ended by the door, not by the menu: the heap is all given back all the same.
  EXPECT_EQ(InfoLines, nullptr);
  EXPECT_EQ(pc::MemAvail(), pc::HeapSize);
}

// With only one directory level there is no separate parent, so D:\PUZ has to serve for both
// files.
TEST_F(ProgramTest, BelowARootTheProgramsOwnDirectoryIsTheParentDoorsToo) {
  d.Write("PUZ/INFO.1", InfoFile(TypicalInfo));
  d.Write("PUZ/PLAYER.DAT", PlayerFile(5));
  sim::PutProgram("D:\\PUZ\\SLX");
  Run();
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "D:\\PUZ\\INFO.1"), 12);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "D:\\PUZ\\PLAYER.DAT"), 2);
  EXPECT_EQ(Player.GridReached, 5);
  EXPECT_EQ(steps, ChainInOrder);
  EXPECT_EQ(pc::GetDir(0), "C:\\");
}

TEST_F(ProgramTest, InARootTheDriveItselfIsTheParent) {
  d.Write("INFO.1", InfoFile(TypicalInfo));
  d.Write("PLAYER.DAT", PlayerFile(5));
  sim::PutProgram("D:\\SLX");
  Run();
  EXPECT_EQ(m.ExitCode(), 0);
  // The path has no backslash after the drive, yet the opens below are recorded under the full
  // root path.
  EXPECT_EQ(Game.InfoFilePath, "D:INFO.1");
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "D:\\INFO.1"), 12);
  EXPECT_EQ(sim::CountDosCalls(pc::DosCall::Open, "D:\\PLAYER.DAT"), 2);
  EXPECT_EQ(Player.GridReached, 5);
}

// The player file is present on purpose: it must stay unopened and Player unfilled when the info
// file is missing.
TEST_F(ProgramTest, WithoutAnInfoFileItEndsAtOnceAndOpensNothing) {
  d.Write("PUZ/PLAYER.DAT", PlayerFile(5));
  sim::PutProgram("D:\\PUZ\\X\\SLX");
  // Static, so that the lambda can reach it without a capture; it is cleared because it would keep
  // its text if the test were repeated in one process.
  static std::string shown;
  shown.clear();
  pc::ConsoleWrite = [](std::string_view s) { shown += s; };
  m.Start(ProgramEntry);
  ASSERT_TRUE(m.Ended());  // without waiting at all
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_TRUE(m.Messages().empty());
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(sim::DosCalls().empty());
  EXPECT_EQ(Player.GridReached, 0);
  EXPECT_EQ(steps, ChainInOrder);
  EXPECT_EQ(pc::GetDir(0), "C:\\");
}

// The DOS error for access denied, 5, has to come out both as the exit code and in the message,
// and the message must wait until the last exit step has been reported.
TEST_F(ProgramTest, APlayerFileThatCannotBeOpenedEndsTheProgramAfterTheExitChain) {
  d.Write("PUZ/X/INFO.1", InfoFile(TypicalInfo));
  d.Write("PUZ/PLAYER.DAT", PlayerFile(5));
  sim::PutProgram("D:\\PUZ\\X\\SLX");
  sim::FailDos(pc::DosCall::Open, "PLAYER.DAT", pc::DosAccessDenied);
  Run();
  EXPECT_EQ(m.ExitCode(), 5);
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0], "Runtime error 5");
  EXPECT_EQ(steps, ChainInOrder);
  EXPECT_FALSE(messageBeforeExitStep);
  EXPECT_EQ(pc::GetDir(0), "C:\\");
  EXPECT_EQ(InfoLines, nullptr);
  EXPECT_EQ(pc::MemAvail(), pc::HeapSize);
}

TEST_F(ProgramTest, AReadOnlyPlayerFileIsReadAll) {
  d.Write("PUZ/X/INFO.1", InfoFile(TypicalInfo));
  d.Write("PUZ/PLAYER.DAT", PlayerFile(5));
  ASSERT_EQ(pc::DosSetAttributes("D:\\PUZ\\PLAYER.DAT", pc::AttrReadOnly), 0);
  sim::PutProgram("D:\\PUZ\\X\\SLX");
  for (bool share : {false, true}) {
    sim::Machine again;  // the same files on a fresh machine, with and without file sharing
    current = &again;
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\X\\SLX");
    pc::ShareInstalled = share;
    again.Start(ProgramEntry);
    ASSERT_TRUE(again.RunToEnd(60));
    EXPECT_EQ(again.ExitCode(), 0) << share;
    EXPECT_EQ(Door.SharePresent, share);
    EXPECT_EQ(Player.GridReached, 5) << share;
  }
}

// Records count from 0, so ten records end at number 9, which holds 9 + 2 = 11, and number 10
// loads nothing. The 19 extra bytes are less than a record and must not make a record 10. Empty or
// non-numeric text selects record 0, and 65545 - 65536 = 9.
TEST_F(ProgramTest, ThePlayerRecordIsLoadedExactlyWhenTheFileHasIt) {
  struct Case {
    int Records, Extra;
    std::string Line11;
    int GridReached;  // 0: nothing loaded
  } cases[] = {
      {10, 0, "9", 11},  {10, 0, "10", 0}, {10, 19, "9", 11}, {10, 19, "10", 0},
      {10, 0, "0", 2},   {10, 0, "", 2},   {10, 0, "abc", 2}, {10, 0, "65545", 11},  // kept to 16 bits: 9
      {0, 0, "0", 0},    {-1, 0, "0", 0},  // -1: no player file
  };
  for (const Case& c : cases) {
    sim::Machine again;
    current = &again;
    sim::MountDrive('D', d);
    std::vector<std::string> info = TypicalInfo;
    info[10] = c.Line11;
    d.Write("PUZ/X/INFO.1", InfoFile(info));
    // The previous case's player file would otherwise still be there for the case that wants none.
    std::remove((d / "PUZ/PLAYER.DAT").c_str());
    if (c.Records >= 0) d.Write("PUZ/PLAYER.DAT", PlayerFile(c.Records, c.Extra));
    sim::PutProgram("D:\\PUZ\\X\\SLX");
    again.Start(ProgramEntry);
    ASSERT_TRUE(again.RunToEnd(60));
    EXPECT_EQ(again.ExitCode(), 0);
    EXPECT_EQ(Player.GridReached, c.GridReached) << c.Records << " records, line 11 \"" << c.Line11 << '"';
  }
}

}  // namespace
