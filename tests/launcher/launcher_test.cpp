// slx-door end to end, started by a fake BBS on a TCP caller's inherited socket: the caller
// sees their own menu and plays, the BBS has the line back afterwards; three callers on three
// nodes at once each get their own; a caller without a record is told so; the launcher's own
// errors start nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/launcher/door_calls.h"

namespace {

using door_calls::Call;
using door_calls::LayOutTheDoor;
using fake_bbs::Bbs;
using far_end::FarEnd;
using slx_directory::ReadFile;
using slx_directory::WriteFile;
namespace fs = std::filesystem;

TEST(LauncherFromABbs, TheCallerPlaysAndTheBbsHasTheLineBack) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  auto end = Call(bbs, 1, "mary SMITH");
  FarEnd& far = *end;
  ASSERT_TRUE(far.Sees("Your Choice, Mary?")) << far.Screen() << bbs.DoorStderr(1);
  EXPECT_TRUE(far.Sees("1 and 2")) << far.Screen();
  far.Type("1\r");
  door_calls::SolveAndGoBack(far);
  far.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(1, 10), 0);
  EXPECT_EQ(bbs.DoorStderr(1), "");

  ASSERT_TRUE(bbs.Write(1, "Back at the BBS main menu"));
  EXPECT_TRUE(far.Sees("Back at the BBS main menu")) << far.Screen();
  EXPECT_EQ(ReadFile(bbs.Door() / "SLXNODE1/INFO.1"),
            "Sysop\r\nmary SMITH\r\n1\r\n38400\r\n38400\r\n30\r\n1\r\n\r\n\r\n\r\n1\r\n\r\n");
}

TEST(LauncherFromABbs, ThreeNodesAtOnceEachHaveTheirOwnCaller) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  // The log of a door that has had calls before: the door library makes a missing log by
  // creating it afresh, and three doors making it at the same moment may cut each other's line.
  WriteFile(bbs.Door() / "SLX.LOG", "");
  const std::string grids = ReadFile(bbs.Door() / "GRID.DAT"), players = ReadFile(bbs.Door() / "player.dat");
  struct Caller {
    int Node;
    const char* Name;
    const char* Menu;  // the grids offered
  };
  const Caller callers[] = {{1, "Mary Smith", "Your Choice, Mary?"},
                            {2, "John Doe", "Your Choice, John?"},
                            {3, "Ann Lee", "Your Choice, Ann?"}};
  const char* ranges[] = {"1 and 2", "1 and 3", "1 and 1"};
  std::vector<std::unique_ptr<FarEnd>> ends;
  for (const Caller& c : callers) {
    int fd = bbs.Answer(c.Node);
    ASSERT_GE(fd, 0);
    bbs.WriteDoor32(c.Node, c.Name);
    ends.push_back(std::make_unique<FarEnd>(fd, true));
  }
  // All three doors start together.
  for (const Caller& c : callers) bbs.StartDoor(c.Node);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(ends[i]->Sees(callers[i].Menu)) << ends[i]->Screen() << bbs.DoorStderr(callers[i].Node);
    EXPECT_TRUE(ends[i]->Sees(ranges[i])) << ends[i]->Screen();
  }
  // Each goes into a grid, then all hang up.
  for (auto& far : ends) far->Type("1\r");
  for (auto& far : ends) ASSERT_TRUE(far->Sees("Your Command :")) << far->Screen();
  for (const Caller& c : callers) bbs.HangUp(c.Node);
  for (const Caller& c : callers) EXPECT_EQ(bbs.WaitDoor(c.Node, 10), 0) << c.Name;

  EXPECT_EQ(ReadFile(bbs.Door() / "GRID.DAT"), grids);
  EXPECT_EQ(ReadFile(bbs.Door() / "player.dat"), players);
  // One whole line per node in the door's one log.
  const std::string log = ReadFile(bbs.Door() / "SLX.LOG");
  int lines = 0;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << log;
    std::string line = log.substr(at, end - at);
    EXPECT_TRUE(line.rfind("> ", 0) == 0 && line.find(" SLX Node 1 Newcomer ") != std::string::npos &&
                (line.ends_with(" Aborted Port!") || line.ends_with(" Carrier Dropped, returning to BBS.")))
        << line;
    ++lines;
    at = end + 2;
  }
  EXPECT_EQ(lines, 3) << log;
}

TEST(LauncherFromABbs, ACallerWithoutARecordIsToldAndNotLetIn) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  auto end = Call(bbs, 2, "Zed Nobody");
  FarEnd& far = *end;
  EXPECT_TRUE(far.Sees("You have to complete a Grid to run this program.")) << far.Screen();
  EXPECT_EQ(bbs.WaitDoor(2, 10), 0);
  EXPECT_EQ(bbs.DoorStderr(2), "slx-door: no record for \"Zed Nobody\" in \"" + (bbs.Door() / "player.dat").string() +
                                   "\"\n");
  EXPECT_FALSE(fs::exists(bbs.Door() / "SLXNODE2"));
  ASSERT_TRUE(bbs.Write(2, "Back at the BBS"));
  EXPECT_TRUE(far.Sees("Back at the BBS")) << far.Screen();
}

TEST(LauncherFromABbs, ItsOwnErrorsAreSaidAndStartNothing) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;  // after the path of slx-door; DROP is the node's drop file
    std::string Door32;             // the caller's name in the drop file, or "" for none written
    int Minutes;
    std::string Error;
  };
  Bbs bbs;
  LayOutTheDoor(bbs);
  const std::string drop = (bbs.NodeDir(4) / "door32.sys").string(), door = bbs.Door().string();
  // Doors whose directory's name cannot be a component of the program's DOS paths.
  const fs::path plus = bbs.Door().parent_path() / "puz+2", longName = bbs.Door().parent_path() / std::string(70, 'p');
  for (const fs::path& p : {plus, longName}) {
    fs::create_directories(p);
    fs::copy(bbs.Door() / "GRID.DAT", p / "GRID.DAT");
    fs::copy(bbs.Door() / "player.dat", p / "PLAYER.DAT");
  }
  const Case cases[] = {
      {"no drop file", {"--door", door, drop}, "", 30, "slx-door: no drop file \"" + drop + "\"\n"},
      {"a line missing", {"--door", door, drop}, "short", 30,
       "slx-door: \"" + drop + "\": line 9 (the minutes left) is missing\n"},
      {"no door directory", {"--door", door + "/nowhere", drop}, "Mary Smith", 30,
       "slx-door: no door directory \"" + door + "/nowhere\"\n"},
      {"a name DOS does not take", {"--door", plus.string(), drop}, "Mary Smith", 30,
       "slx-door: the door's directory name has characters DOS does not take: \"" +
           fs::canonical(plus).string() + "\"\n"},
      {"a name too long for DOS", {"--door", longName.string(), drop}, "Mary Smith", 30,
       "slx-door: the door's directory name is too long for the program's DOS paths (at most 79 characters; D:\\" +
           std::string(70, 'P') + "\\SLXNODE4\\INFO.1 has 89): \"" + fs::canonical(longName).string() + "\"\n"},
      {"a guest without a line", {"--guest", "3", "--door", door}, "", 30,
       "slx-door: a call without a drop file needs --line SETTING\n"},
      {"a guest without a door", {"--guest", "3", "--line", "fd:14"}, "", 30,
       "slx-door: a call without a drop file needs --door DIR\n"},
      {"no grids there", {drop}, "Mary Smith", 30,
       "slx-door: no GRID.DAT in the door's directory \"" + fs::canonical(bbs.NodeDir(4).parent_path()).string() +
           "/node4\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(bbs.NodeDir(4));
    fs::create_directories(bbs.NodeDir(4));
    int caller = bbs.Answer(4);
    ASSERT_GE(caller, 0);
    if (c.Door32 == "short") {
      WriteFile(drop, "2\r\n14\r\n38400\r\nFake BBS\r\n1\r\nMary Smith\r\nMary\r\n20\r\n");
    } else if (!c.Door32.empty()) {
      bbs.WriteDoor32(4, c.Door32, c.Minutes);
    }
    bbs.RunDoor(4, c.Args);
    EXPECT_EQ(bbs.WaitDoor(4, 10), 1);
    EXPECT_EQ(bbs.DoorStderr(4), c.Error);
    EXPECT_FALSE(fs::exists(bbs.Door() / "SLXNODE4"));
    EXPECT_TRUE(lines_test::ReadAvailable(caller).empty());  // nothing reached the caller
    bbs.HangUp(4);
  }
}

// A BBS that has taken telnet off the socket: with --no-telnet the caller gets the door's bytes
// and nothing of telnet (no IAC WILL ECHO at the start, no FFh doubled).
TEST(LauncherFromABbs, ASocketWithoutTelnetGetsNoTelnet) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  int caller = bbs.Answer(7);
  ASSERT_GE(caller, 0);
  bbs.WriteDoor32(7, "Ann Lee");
  bbs.RunDoor(7, {"--no-telnet", "--door", bbs.Door().string(), (bbs.NodeDir(7) / "door32.sys").string()});
  FarEnd far(caller, false);
  ASSERT_TRUE(far.Sees("Your Choice, Ann?")) << far.Screen() << bbs.DoorStderr(7);
  EXPECT_EQ(far.Fed().find('\xFF'), std::string::npos);
  far.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(7, 10), 0);
}

// DOOR.SYS names a COM port, and on Linux only the sysop can say what it is wired to: left
// unsaid, the PC's default /dev/ttyS0 may be the system's console. Said, the call goes on.
TEST(LauncherFromABbs, ADoorSysComPortNeedsItsLineSaid) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  std::vector<std::string> lines(31, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "6";
  lines[4] = "38400";
  lines[9] = "Ann Lee";
  lines[18] = "30";
  lines[19] = "GR";
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  const std::string drop = (bbs.NodeDir(6) / "DOOR.SYS").string();
  WriteFile(drop, text);
  ::unsetenv("SLX_COM1");
  bbs.RunDoor(6, {"--door", bbs.Door().string(), drop});
  EXPECT_EQ(bbs.WaitDoor(6, 10), 1);
  EXPECT_EQ(bbs.DoorStderr(6), "slx-door: \"" + drop +
                                   "\" names COM1: and nothing says what it is wired to: give --line SETTING, or "
                                   "SLX_COM1=/dev/ttyS0 for the serial port\n");
  EXPECT_FALSE(fs::exists(bbs.Door() / "SLXNODE6"));

  int caller = bbs.Answer(6);
  ASSERT_GE(caller, 0);
  bbs.RunDoor(6, {"--door", bbs.Door().string(), "--line", "fd:" + std::to_string(Bbs::Handle(6)) + ",telnet", drop});
  FarEnd far(caller, true);
  ASSERT_TRUE(far.Sees("Your Choice, Ann?")) << far.Screen() << bbs.DoorStderr(6);
  far.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(6, 10), 0);
}

TEST(LauncherFromABbs, TheDropFileIsFoundWhateverItsCase) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  int caller = bbs.Answer(5);
  ASSERT_GE(caller, 0);
  bbs.WriteDoor32(5, "Ann Lee", 30, "DOOR32.SYS");
  bbs.RunDoor(5, {"--door", bbs.Door().string(), (bbs.NodeDir(5) / "door32.sys").string()});
  FarEnd far(caller, true);
  ASSERT_TRUE(far.Sees("Your Choice, Ann?")) << far.Screen() << bbs.DoorStderr(5);
  far.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(5, 10), 0);
}

}  // namespace
