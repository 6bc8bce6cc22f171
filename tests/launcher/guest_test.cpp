// Guest play through slx-door: a caller without a record replays the grids the sysop opens to
// guests, with a drop file or without one (a telnet port of SLX's own), and the door's own
// PLAYER.DAT is never written nor made; guest calls without a drop file each take a node of
// their own.
#include <gtest/gtest.h>

#include <string>

#include "tests/launcher/door_calls.h"

namespace {

using door_calls::Call;
using door_calls::SolveAndGoBack;
using door_calls::WriteGrids;
using fake_bbs::Bbs;
using far_end::FarEnd;
using slx_directory::ReadFile;
using slx_directory::WriteFile;
namespace fs = std::filesystem;

// The names in the door's directory.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GuestPlay, NoRecordReplaysTheGuestsGridsAndLeavesTheDoorsFiles) {
  Bbs bbs;
  WriteGrids(bbs);
  WriteFile(bbs.Door() / "player.dat", fixture::PlayerRecord("John Doe", 2, 4));
  const std::string grids = ReadFile(bbs.Door() / "GRID.DAT"), players = ReadFile(bbs.Door() / "player.dat");
  auto end = Call(bbs, 1, "Zed Nobody", {"--guest", "2"});
  FarEnd& far = *end;
  ASSERT_TRUE(far.Sees("Your Choice, Zed?")) << far.Screen() << bbs.DoorStderr(1);
  EXPECT_TRUE(far.Sees("1 and 2")) << far.Screen();
  far.Type("2\r");
  SolveAndGoBack(far);
  far.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(1, 10), 0);
  EXPECT_EQ(bbs.DoorStderr(1), "");

  EXPECT_EQ(ReadFile(bbs.Door() / "GRID.DAT"), grids);
  EXPECT_EQ(ReadFile(bbs.Door() / "player.dat"), players);
  EXPECT_EQ(Entries(bbs.Door()), (std::vector<std::string>{"GRID.DAT", "SLXNODE1", "player.dat"}));
  // The guest's record, of the guest's own file, was the one the program read.
  EXPECT_EQ(ReadFile(bbs.Door() / "SLXNODE1/GUEST.DAT"), fixture::PlayerRecord("Zed Nobody", 1, 3));
  EXPECT_EQ(ReadFile(bbs.Door() / "SLXNODE1/INFO.1"),
            "Sysop\r\nZed Nobody\r\n1\r\n38400\r\n38400\r\n30\r\n1\r\n\r\n\r\n\r\n0\r\n\r\n");
}

TEST(GuestPlay, ARecordHolderPlaysByTheRecordWhereGuestsAreLetIn) {
  Bbs bbs;
  WriteGrids(bbs);
  WriteFile(bbs.Door() / "PLAYER.DAT", fixture::PlayerRecord("John Doe", 2, 2));
  auto end = Call(bbs, 1, "John Doe", {"--guest", "3"});
  FarEnd& far = *end;
  ASSERT_TRUE(far.Sees("Your Choice, John?")) << far.Screen() << bbs.DoorStderr(1);
  EXPECT_TRUE(far.Sees("1 and 1")) << far.Screen();
  far.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(1, 10), 0);
  EXPECT_FALSE(fs::exists(bbs.Door() / "SLXNODE1/GUEST.DAT"));
}

// Guests on a port of SLX's own: no drop file, no PLAYER.DAT, nodes taken as they come.
TEST(GuestPlay, CallsWithoutADropFileTakeTheFirstFreeNodesOfTheirOwn) {
  Bbs bbs;
  WriteGrids(bbs);
  const std::string door = bbs.Door().string();
  auto guest = [&](int n, std::vector<std::string> more) {
    std::vector<std::string> args{"--guest", "200", "--door", door, "--line",
                                  "fd:" + std::to_string(Bbs::Handle(n)) + ",telnet"};
    args.insert(args.end(), more.begin(), more.end());
    fs::create_directories(bbs.NodeDir(n));  // where the BBS starts it
    bbs.RunDoor(n, args);
  };
  int first = bbs.Answer(1);
  ASSERT_GE(first, 0);
  guest(1, {});
  FarEnd one(first, true);
  ASSERT_TRUE(one.Sees("Your Choice, Guest?")) << one.Screen() << bbs.DoorStderr(1);
  EXPECT_TRUE(one.Sees("1 and 3")) << one.Screen();  // as many grids as the door has
  int second = bbs.Answer(2);
  ASSERT_GE(second, 0);
  guest(2, {"--name", "Zed Visitor", "--minutes", "5"});
  FarEnd two(second, true);
  ASSERT_TRUE(two.Sees("Your Choice, Zed?")) << two.Screen() << bbs.DoorStderr(2);
  EXPECT_EQ(ReadFile(bbs.Door() / "SLXGUEST2/INFO.1"),
            "Sysop\r\nZed Visitor\r\n1\r\n38400\r\n38400\r\n5\r\n1\r\n\r\n\r\n\r\n0\r\n\r\n");

  // A node named outright that a call holds is busy.
  int third = bbs.Answer(3);
  ASSERT_GE(third, 0);
  guest(3, {"--node", "1"});
  EXPECT_EQ(bbs.WaitDoor(3, 10), 1);
  EXPECT_EQ(bbs.DoorStderr(3), "slx-door: node 1 is busy: another call holds \"" +
                                   fs::canonical(bbs.Door()).string() + "/SLXGUEST1\"\n");

  // The first guest plays while the second waits at the menu.
  one.Type("1\r");
  SolveAndGoBack(one);
  for (FarEnd* far : {&one, &two}) far->Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(1, 10), 0);
  EXPECT_EQ(bbs.WaitDoor(2, 10), 0);
  EXPECT_EQ(Entries(bbs.Door()), (std::vector<std::string>{"GRID.DAT", "SLXGUEST1", "SLXGUEST2"}));

  // Once a node is free again the next call takes it.
  int fourth = bbs.Answer(4);
  ASSERT_GE(fourth, 0);
  guest(4, {});
  FarEnd four(fourth, true);
  ASSERT_TRUE(four.Sees("Your Choice, Guest?")) << four.Screen() << bbs.DoorStderr(4);
  four.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(4, 10), 0);
  EXPECT_EQ(Entries(bbs.Door()), (std::vector<std::string>{"GRID.DAT", "SLXGUEST1", "SLXGUEST2"}));
}

}  // namespace
