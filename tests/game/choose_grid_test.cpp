#include <gtest/gtest.h>

#include <string>

#include "door/state/door_state.h"
#include "door/util/text.h"
#include "game/game_state.h"
#include "game/info_file.h"
#include "pc/runtime/runtime.h"
#include "tests/support/call.h"

using door::Door;
using door::LocalOnly;
using door::ProperCase;
using game::Game;
using game::GridRecord;
using game::InfoLines;
using game::ProgramEntry;

namespace {

using call::Call;
using fixture::ThreeMoveGrid;

struct ChooseGridTest : Call {};

TEST_F(ChooseGridTest, TheMenuOffersTheCompletedGrids) {
  Prepare({ThreeMoveGrid(), ThreeMoveGrid(), ThreeMoveGrid(), ThreeMoveGrid()}, 1, 5);
  Begin();
  ASSERT_FALSE(m.Ended());
  EXPECT_EQ(Row(1), std::string(38, ' ') + "SLX");
  EXPECT_EQ(Colour(39, 1), 0x0D);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), std::string(25, ' ') + "You can play any grid between");
  EXPECT_EQ(Row(4), std::string(36, ' ') + "1 and 4");
  EXPECT_EQ(Colour(37, 4), 0x0C);
  EXPECT_EQ(Colour(39, 4), 0x0A);
  EXPECT_EQ(Row(6), std::string(14, ' ') + "Enter the number of the grid to play, or 0 to Quit.");
  EXPECT_EQ(Row(7), std::string(30, ' ') + "Your Choice, Mary? 0");
  // The field: one digit wide (the highest choice is 4), in the field colours.
  EXPECT_EQ(Colour(50, 7), 0x17);
  EXPECT_EQ(sim::ScreenCursorColumn(), 50);
  EXPECT_EQ(sim::ScreenCursorRow(), 7);
  Keys("4\r");
  EXPECT_EQ(PanelRow(3), "Grid  : 4");
}

// The caller's name comes from the info file: its bytes are shown as they are, and a control
// code among them neither clears, pauses, recolours, moves nor reroutes the menu.
TEST_F(ChooseGridTest, TheCallersNameIsShownAsPlainCharacters) {
  for (const char* first : {"\x10W", "\x10\"", "\x10!", "\x10P1", "\x10" "C4F", "\x10X01", "\x10"}) {
    sim::Machine again;
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\SLX\\SLX");
    Grids({ThreeMoveGrid(), ThreeMoveGrid()});
    Players(fixture::PlayerRecord("Mary", 1, 3));
    Info("0", std::string(first) + "mary smith");
    again.Start(ProgramEntry);
    ASSERT_FALSE(again.Ended()) << first;
    const std::string prompt = "Your Choice, " + ProperCase(std::string(first) + "mary").Str() + "? ";
    const int column = 40 - int(prompt.size()) / 2;
    EXPECT_EQ(Row(1), std::string(38, ' ') + "SLX") << first;  // not cleared
    EXPECT_EQ(Row(7), std::string(size_t(column - 1), ' ') + prompt + "0") << first;
    EXPECT_EQ(Colour(column + 13, 7), 0x0D) << first;  // the name in its own colour
    EXPECT_EQ(Door.OutputRouting, LocalOnly) << first;  // as a local call has it
    again.Type("1\r");  // the menu waits in its field, not at a pause
    again.RunUntilIdle();
    EXPECT_EQ(PanelRow(3), "Grid  : 1") << first;
  }
}

TEST_F(ChooseGridTest, OneGridReachedHasNothingToReplay) {
  Prepare({ThreeMoveGrid()}, 1, 1);
  Begin();
  ASSERT_FALSE(m.Ended());
  EXPECT_EQ(Row(1), std::string(15, ' ') + "You have to complete a Grid to run this program.");
  EXPECT_EQ(Row(3), std::string(36, ' ') + "<PAUSE>");
  EXPECT_FALSE(ScreenHas("You can play any grid"));
  Keys(" ");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
}

TEST_F(ChooseGridTest, WithoutTheCallersRecordEveryChoiceReturnsToTheMenu) {
  Grids({ThreeMoveGrid()});
  Players(fixture::PlayerRecord("Mary", 1, 3));
  Info("1");  // the file holds only record 0
  Begin();
  EXPECT_EQ(Row(4), std::string(34, ' ') + "1 and 65535");
  EXPECT_EQ(At(50, 7, 5), "00000");
  Keys("1\r");
  EXPECT_FALSE(ScreenHas("Your Command"));
  EXPECT_EQ(Row(4), std::string(34, ' ') + "1 and 65535");
  EXPECT_EQ(At(50, 7, 5), "00000");
  Keys("65535\r");
  EXPECT_TRUE(ScreenHas("You can play any grid between"));
  Keys("0\r");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
}

TEST_F(ChooseGridTest, AChoiceOutOfRangeIsAskedAgainInTheSameField) {
  std::vector<GridRecord> grids(12, ThreeMoveGrid());
  grids[1].ExpertMoves = 22;
  Prepare(grids, 1, 13);
  Begin();
  EXPECT_EQ(At(50, 7, 2), "00");  // as wide as 12
  Keys("13\r");
  EXPECT_EQ(At(50, 7, 2), "13");
  EXPECT_EQ(Colour(50, 7), 0x17);  // being edited again
  EXPECT_EQ(sim::ScreenCursorColumn(), 50);
  EXPECT_EQ(sim::ScreenCursorRow(), 7);
  Keys("2\r");
  EXPECT_EQ(PanelRow(1), "Expert Moves : 22");
}

TEST_F(ChooseGridTest, AnEmptyOrNonNumericChoiceQuits) {
  for (const char* keys : {"\r", "x\r", "0\r", "00\r"}) {
    sim::Machine again;
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\SLX\\SLX");
    Prepare({ThreeMoveGrid(), ThreeMoveGrid()}, 1, 3);
    again.Start(ProgramEntry);
    again.Type("2\r\x1b");  // play grid 2 and leave it, so the grid number is not 1
    again.Type(keys);
    again.RunUntilIdle();
    EXPECT_TRUE(again.Ended()) << keys;
    EXPECT_EQ(again.ExitCode(), 0) << keys;
    EXPECT_EQ(Game.GridNumber, 1) << keys;
  }
}

TEST_F(ChooseGridTest, AtTheEndTheInfoLinesAndTheHeapAreReleased) {
  Prepare({ThreeMoveGrid()}, 1, 2);
  Begin();
  ASSERT_NE(InfoLines, nullptr);
  Keys("0\r");
  ASSERT_TRUE(m.Ended());
  EXPECT_TRUE(m.Messages().empty());
  EXPECT_EQ(InfoLines, nullptr);
  EXPECT_EQ(pc::MemAvail(), pc::HeapSize);
}

}  // namespace
