// The launcher's own inputs: the caller's record found in PLAYER.DAT by name, a guest's
// record, the settings file and the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/slx-door/guest_record.h"
#include "programs/slx-door/launch.h"
#include "programs/slx-door/player_lookup.h"
#include "tests/support/grid_fixtures.h"

namespace {

TEST(PlayerLookup, TheCallersRecordIsFoundByNameWhateverItsCase) {
  // Records are 60 bytes, and the expected numbers are zero-based positions in the file. The
  // all-zero record holds place 1 though it has no name, so John Doe is 2, the second Mary 3 and
  // the 44-letter name 4.
  std::string players = fixture::PlayerRecord("Mary Smith", 1, 3) + std::string(60, '\0') +
                        fixture::PlayerRecord("  John Doe ", 2, 9) + fixture::PlayerRecord("MARY SMITH", 1, 5) +
                        fixture::PlayerRecord(std::string(44, 'L'), 1, 2);
  // These 14 bytes fall short of a whole record, so the search must stop before them and not match
  // their text as a name.
  players += "partial record";
  const std::pair<std::string, std::optional<uint16_t>> cases[] = {
      {"Mary Smith", 0},        // the first of two
      {"mary smith", 0},
      {"  JOHN DOE", 2},        // blanks around either name
      {"John", std::nullopt},   // the whole name only
      {"", std::nullopt},       // the empty record does not match an empty name
      {std::string(44, 'l'), 4},
      {"partial record", std::nullopt},
  };
  // Record 0 is a valid hit, so a miss has to be told by the empty optional and not by a zero.
  for (const auto& [name, record] : cases) EXPECT_EQ(launcher::FindPlayerRecord(players, name), record) << name;
  EXPECT_EQ(launcher::FindPlayerRecord("", "Mary Smith"), std::nullopt);

  // A count byte beyond the name's 44 characters reads the 44.
  std::string r = fixture::PlayerRecord(std::string(44, 'Z'), 1, 2);
  r[0] = char(200);
  EXPECT_EQ(launcher::FindPlayerRecord(r, std::string(44, 'Z')), 0);
}

TEST(GuestRecord, OpensTheGridsARecordCanHold) {
  // GRID.DAT's record 0 is no grid.
  EXPECT_EQ(launcher::GridCount(0), 0);
  EXPECT_EQ(launcher::GridCount(139), 0);
  EXPECT_EQ(launcher::GridCount(139 * 41 + 20), 40);
  const std::pair<int, int> reached[] = {{3, 4}, {0, 1}, {254, 255}, {300, 255}};
  for (const auto& [grids, gridReached] : reached)
    EXPECT_EQ(launcher::GuestRecord("Zed Nobody", grids), fixture::PlayerRecord("Zed Nobody", 1, gridReached)) << grids;
  // An empty name would be no player: the guest is "Guest".
  EXPECT_EQ(launcher::GuestRecord(" \x01", 3), fixture::PlayerRecord("Guest", 1, 4));
}

TEST(LauncherOptions, TheSettingsFileGivesDefaultsTheCommandLineOverrides) {
  launcher::Options o;
  std::string error;
  ASSERT_TRUE(launcher::ReadSettingsFile("# the door's settings\n"
                                         "door = /srv/bbs/puz\r\n"
                                         "sysop = Jane Doe\n"
                                         "\n"
                                         "bbs=The Puzzle Box\n"
                                         "consoles = /run/slx/consoles\n"
                                         "alias\n",
                                         o, error))
      << error;
  const char* argv[] = {"slx-door", "--sysop", "Joe Sysop", "--utf8", "--line=stdio", "/bbs/node1/door32.sys"};
  ASSERT_TRUE(launcher::ReadCommandLine(6, argv, o, error)) << error;
  EXPECT_EQ(o.DoorDir, "/srv/bbs/puz");
  EXPECT_EQ(o.Sysop, "Joe Sysop");
  EXPECT_EQ(o.Bbs, "The Puzzle Box");
  EXPECT_TRUE(o.Alias);
  EXPECT_TRUE(o.Utf8);
  EXPECT_FALSE(o.Detect);
  EXPECT_EQ(o.Line, "stdio");
  EXPECT_EQ(o.Consoles, "/run/slx/consoles");
  EXPECT_EQ(o.DropFile, "/bbs/node1/door32.sys");

  // A guest's call needs no drop file; the settings file's guest options stand for it. The
  // BBS's consoles are not a unit's: its command line names its own, or none.
  for (const char* consoles : {"--consoles=/var/lib/slx/consoles", "--consoles="}) {
    launcher::Options g;
    ASSERT_TRUE(launcher::ReadSettingsFile("guest = 20\nminutes = 15\nconsoles = /srv/bbs/consoles\n", g, error))
        << error;
    const char* guest[] = {"slx-door", "--line", "fd:3,telnet", "--node", "4", "--name", "Zed", consoles};
    ASSERT_TRUE(launcher::ReadCommandLine(8, guest, g, error)) << error;
    EXPECT_EQ(g.Guest, 20u);
    EXPECT_EQ(g.Minutes, 15u);
    EXPECT_EQ(g.Node, 4u);
    EXPECT_EQ(g.Name, "Zed");
    EXPECT_EQ(g.DropFile, "");
    EXPECT_EQ(g.Consoles, std::string(consoles).substr(11));
  }
}

TEST(LauncherOptions, WhatCannotBeTakenIsSaid) {
  struct Case {
    std::vector<const char*> Args;
    const char* Error;
  };
  const Case cases[] = {
      {{"slx-door"}, "no drop file given"},
      {{"slx-door", "a", "b"}, "one drop file only"},
      {{"slx-door", "--colour", "a"}, "unknown option \"colour\""},
      {{"slx-door", "a", "--door"}, "door needs a value"},
      {{"slx-door", "--alias=yes", "a"}, "alias takes no value"},
      {{"slx-door", "--guest", "0", "a"}, "guest takes a number from 1 to 65535: \"0\""},
      {{"slx-door", "--guest=65536", "a"}, "guest takes a number from 1 to 65535: \"65536\""},
      {{"slx-door", "--minutes", "5m", "--guest", "1"}, "minutes takes a number from 1 to 1000000: \"5m\""},
      {{"slx-door", "a", "--guest"}, "guest takes a number from 1 to 65535"},
      {{"slx-door", "--guest", "3", "--node", "2", "a"}, "--node is for a call without a drop file"},
      {{"slx-door", "--name", "Zed"}, "no drop file given"},
  };
  for (const Case& c : cases) {
    launcher::Options o;
    std::string error;
    EXPECT_FALSE(launcher::ReadCommandLine(int(c.Args.size()), c.Args.data(), o, error));
    EXPECT_EQ(error, c.Error);
  }
  // The settings file: what is wrong with a line, and what is no setting of every call (help,
  // after which every call would print the usage and start nothing).
  const std::pair<const char*, const char*> settings[] = {
      {"sysop = A\ncolour = 3\n", "slx-door.conf line 2: unknown option \"colour\""},
      {"# the sysop's\nhelp\n", "slx-door.conf line 2: \"help\" is for the command line only"},
      {"help = yes\n", "slx-door.conf line 1: \"help\" is for the command line only"},
  };
  for (const auto& [text, said] : settings) {
    launcher::Options o;
    std::string error;
    EXPECT_FALSE(launcher::ReadSettingsFile(text, o, error)) << text;
    EXPECT_EQ(error, said);
    EXPECT_FALSE(o.Help);
  }
}

}  // namespace
