#include <gtest/gtest.h>

#include <string>

#include "game/game_state.h"
#include "game/grid.h"
#include "game/play.h"
#include "tests/support/call.h"

using game::Game;
using game::GridRecord;
using game::ProgramEntry;

namespace {

using call::Call;
using fixture::MakeGrid;
using fixture::ThreeMoveGrid;

// Two grids; the caller has completed both (reached 3).
struct PlayTest : Call {
  void Open(const GridRecord& first, int speedClass = 1) {
    Prepare({first, ThreeMoveGrid()}, speedClass, 3);
    Begin();
    ASSERT_FALSE(m.Ended());
    Keys("1\r");
  }
};

TEST_F(PlayTest, TheBoardIsDrawnWithItsFrameBlocksAndLetters) {
  Open(ThreeMoveGrid(2));
  // The frame, open beside board row 3.
  EXPECT_EQ(At(1, 1, 20), "\xC9" + std::string(18, '\xCD') + "\xBB");
  EXPECT_EQ(At(1, 20, 20), "\xC8" + std::string(18, '\xCD') + "\xBC");
  for (int row = 2; row <= 19; ++row) {
    EXPECT_EQ(At(1, row, 1), "\xBA") << row;
    const char* right = row == 7 ? "\xD0" : row == 11 ? "\xD2" : row >= 8 && row <= 10 ? " " : "\xBA";
    EXPECT_EQ(At(20, row, 1), right) << row;
  }
  EXPECT_EQ(Colour(1, 1), 0x09);
  // B horizontal at (1,1): screen columns 2-7, rows 2-4, the letter in its first cell.
  EXPECT_EQ(At(2, 2, 6), std::string(6, '\xB1'));
  EXPECT_EQ(At(2, 3, 6), "\xB1" "B" "\xB1\xB1\xB1\xB1");
  EXPECT_EQ(At(2, 4, 6), std::string(6, '\xB1'));
  EXPECT_EQ(Colour(3, 3), 15);
  // A vertical at (4,2): columns 11-13, rows 5-10.
  EXPECT_EQ(At(11, 6, 3), "\xB1" "A" "\xB1");
  EXPECT_EQ(At(11, 10, 3), std::string(3, '\xB1'));
  EXPECT_EQ(At(11, 11, 3), "   ");
  EXPECT_EQ(Colour(11, 10), 10);
  // L, the red block, at (1,3).
  EXPECT_EQ(At(2, 9, 6), "\xB1" "L" "\xB1\xB1\xB1\xB1");
  EXPECT_EQ(Colour(2, 9), 4);
  // M, three cells down from (6,1): columns 17-19, rows 2-10.
  EXPECT_EQ(At(17, 3, 3), "\xB1" "M" "\xB1");
  EXPECT_EQ(At(17, 10, 3), std::string(3, '\xB1'));
  EXPECT_EQ(Colour(17, 10), 14);
}

TEST_F(PlayTest, ThePanelShowsTheGridsFiguresAndTheBlockLists) {
  Open(ThreeMoveGrid(2));
  EXPECT_EQ(PanelRow(1), "Expert Moves : 3");
  EXPECT_EQ(PanelRow(2), "Level : Intermediate");
  EXPECT_EQ(PanelRow(3), "Grid  : 1");
  EXPECT_EQ(PanelRow(4), "Score : 0");
  EXPECT_EQ(PanelRow(5), "Moves : 0");
  EXPECT_EQ(PanelRow(6), "Time  : 210");
  EXPECT_EQ(PanelRow(7), "Up/Down");
  EXPECT_EQ(PanelRow(9), "Left/Right");
  EXPECT_EQ(PanelRow(12), "EXit, Redraw, Start over, ? Help.");
  EXPECT_EQ(Colour(40, 12), 0x0A);
  EXPECT_EQ(Colour(41, 12), 0x0C);
  EXPECT_EQ(PanelRow(14), "Your Command :");
  // Vertical A and M under Up/Down, horizontal B and L under Left/Right, each in its colour.
  EXPECT_EQ(At(42, 8, 3), "A M");
  EXPECT_EQ(At(42, 10, 3), "B L");
  EXPECT_EQ(Colour(44, 8), 14);
  EXPECT_EQ(Colour(44, 10), 4);
  EXPECT_EQ(Row(22), std::string(16, ' ') + "Press the LETTER of the block you wish to move.");
}

TEST_F(PlayTest, LevelNamesAndTheirUndefinedValue) {
  const char* names[] = {"Undefined", "Beginner", "Intermediate", "Advanced", "Expert", "Undefined"};
  for (int level = 0; level <= 5; ++level) {
    sim::Machine again;
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\SLX\\SLX");
    Prepare({ThreeMoveGrid(level)}, 1, 2);
    again.Start(ProgramEntry);
    again.Type("1\r");
    again.RunUntilIdle();
    EXPECT_EQ(PanelRow(2), std::string("Level : ") + names[level]) << level;
  }
}

TEST_F(PlayTest, TheSecondsCountDownAtColumn48) {
  Open(ThreeMoveGrid(1));
  EXPECT_EQ(Seconds(), 240);
  m.Advance(10);
  EXPECT_EQ(Seconds(), 230);
  m.Advance(131);
  EXPECT_EQ(At(48, 6, 4), "99  ");  // the old third digit is gone
}

TEST_F(PlayTest, TheClockStandsStillDuringHelpAndGoesOnAfterIt) {
  Open(ThreeMoveGrid(1));
  m.Advance(40);
  ASSERT_EQ(Seconds(), 200);
  Keys("?");
  EXPECT_TRUE(ScreenHas("The Object:"));
  m.Advance(30);
  Keys("x");
  EXPECT_TRUE(ScreenHas("To Play:"));
  m.Advance(30);
  Keys("x");
  EXPECT_TRUE(ScreenHas("If You're Stuck:"));
  Keys("x");
  EXPECT_TRUE(ScreenHas("Choose what block you want to move,"));
  EXPECT_FALSE(ScreenHas("Your Command"));
  Keys("x");  // the fourth key leaves the help
  EXPECT_EQ(PanelRow(14), "Your Command :");
  EXPECT_EQ(Seconds(), 200);
  m.Advance(20);
  EXPECT_EQ(Seconds(), 180);
}

TEST_F(PlayTest, StartOverPutsTheBlocksBackAndTheMovesToZeroButNotTheClock) {
  Open(ThreeMoveGrid(1));
  Keys("A8\rM222\r");
  ASSERT_EQ(PanelRow(5), "Moves : 2");
  ASSERT_EQ(At(11, 3, 3), "\xB1" "A" "\xB1");  // A is up at (4,1)
  m.Advance(30);
  Keys("s");
  EXPECT_EQ(PanelRow(5), "Moves : 0");
  EXPECT_EQ(At(11, 6, 3), "\xB1" "A" "\xB1");  // back at (4,2)
  EXPECT_EQ(At(11, 3, 3), "   ");
  EXPECT_EQ(At(17, 3, 3), "\xB1" "M" "\xB1");
  EXPECT_EQ(Seconds(), 210);
}

TEST_F(PlayTest, RedrawChangesNothing) {
  Open(ThreeMoveGrid(1));
  Keys("A8\r");
  const std::string before = Picture();
  Keys("r");
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(PanelRow(5), "Moves : 1");
}

TEST_F(PlayTest, TheTimeIsUpAfterTheGridsLimit) {
  // Speed class 2 and level 3: 150 seconds.
  Open(ThreeMoveGrid(3), 2);
  EXPECT_EQ(Seconds(), 150);
  m.Advance(149);
  EXPECT_FALSE(ScreenHas("Your time is up"));
  m.Advance(2);
  EXPECT_EQ(Row(1), std::string(15, ' ') + "Your time is up for this grid. Please try again!");
  EXPECT_TRUE(ScreenHas("<PAUSE>"));
  Keys("x");
  EXPECT_TRUE(ScreenHas("You can play any grid between"));
}

TEST_F(PlayTest, TimeRunningOutInMoveModeLetsTheMoveFinish) {
  Open(ThreeMoveGrid(1));
  Keys("A8\rM222\rL");
  m.Advance(300);
  EXPECT_FALSE(ScreenHas("Your time is up"));
  Keys("666666");  // the red block leaves: finished, though the time is up
  EXPECT_TRUE(ScreenHas("You finished this grid."));
}

TEST_F(PlayTest, SolvingTheGridShowsTheFinishAndTheMoves) {
  Open(ThreeMoveGrid(1));
  Keys("A8\rM222\rL666666");
  EXPECT_EQ(Row(21), std::string(28, ' ') + "You finished this grid.");
  EXPECT_EQ(Colour(29, 21), 0x0E);
  EXPECT_EQ(PanelRow(5), "Moves : 3");
  EXPECT_TRUE(ScreenHas("<PAUSE>"));
  // The red block has gone through the opening: its last picture stands across the frame.
  EXPECT_EQ(At(20, 8, 6), std::string(6, '\xB1'));
  Keys("x");
  EXPECT_TRUE(ScreenHas("You can play any grid between"));
  Keys("0\r");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(Game.GridNumber, 1);
}

TEST_F(PlayTest, ArrowKeysLowerCaseLettersAndPageDownSteerAsWell) {
  Open(ThreeMoveGrid(1));
  Keys("a");
  Arrow(sim::Up);
  Arrow(sim::PgDn);  // its second code is "Q": the end of move mode
  Keys("m");
  Arrow(sim::Left);  // the other axis: nothing
  Arrow(sim::Down);
  Arrow(sim::Down);
  Arrow(sim::Down);
  m.Type("\x1b");
  m.RunUntilIdle();
  EXPECT_EQ(PanelRow(5), "Moves : 2");
  EXPECT_EQ(At(17, 12, 3), "\xB1" "M" "\xB1");  // M now at (6,4)
  Keys("l");
  for (int i = 0; i < 6; ++i) Arrow(sim::Right);
  EXPECT_TRUE(ScreenHas("You finished this grid."));
  EXPECT_EQ(PanelRow(5), "Moves : 3");
}

TEST_F(PlayTest, NumberKeysOfTheOtherAxisDoNothing) {
  Open(ThreeMoveGrid(1));
  Keys("L8246");  // 8 and 2 are for the other axis, 4 is blocked by the frame, 6 is free
  EXPECT_EQ(At(5, 9, 6), "\xB1" "L" "\xB1\xB1\xB1\xB1");
  EXPECT_EQ(At(2, 9, 3), std::string(3, '\xDB'));
  EXPECT_EQ(Colour(2, 9), 0x00);  // the cell it left, blanked black on black
  EXPECT_EQ(PanelRow(16), "Moving Block L");
  EXPECT_EQ(PanelRow(17), "Press ENTER to end move.");
  Keys("q");
  EXPECT_EQ(PanelRow(16), "");
  EXPECT_EQ(PanelRow(17), "");
}

TEST_F(PlayTest, ChoosingABlockAndEnterCountsOneMoveAndTheCountWrapsAt256) {
  Open(ThreeMoveGrid(1));
  Keys("B\r");
  EXPECT_EQ(PanelRow(5), "Moves : 1");
  std::string keys;
  for (int i = 0; i < 254; ++i) keys += "B\r";
  Keys(keys);
  EXPECT_EQ(PanelRow(5), "Moves : 255");
  Keys("B\r");
  EXPECT_EQ(PanelRow(5), "Moves : 0");
}

TEST_F(PlayTest, ExitAndEscapeLeaveTheGrid) {
  Open(ThreeMoveGrid(1));
  Keys("x");
  EXPECT_TRUE(ScreenHas("You can play any grid between"));
  Keys("2\r");
  EXPECT_EQ(PanelRow(3), "Grid  : 2");
  Keys("\x1b");
  EXPECT_TRUE(ScreenHas("You can play any grid between"));
}

TEST_F(PlayTest, KeysThatAreNotCommandsAreIgnored) {
  Open(ThreeMoveGrid(1));
  Keys("CZ7");  // no block C in this grid
  EXPECT_EQ(PanelRow(5), "Moves : 0");
  EXPECT_EQ(PanelRow(16), "");
}

TEST_F(PlayTest, WithoutAGridFileTheBoardIsEmptyAndEndsByTime) {
  Players(fixture::PlayerRecord("Mary", 1, 3));
  Info();
  Begin();
  Keys("1\r");
  EXPECT_EQ(PanelRow(2), "Level : Undefined");
  EXPECT_EQ(PanelRow(1), "Expert Moves : 0");
  EXPECT_EQ(Seconds(), 240);  // level 0 plays as level 1
  m.Advance(241);
  EXPECT_TRUE(ScreenHas("Your time is up for this grid. Please try again!"));
}

// A grid whose blocks lie partly or wholly off the board plays without harm.
TEST_F(PlayTest, ABrokenGridPlaysWithoutHarm) {
  // A's second cell, M's third, all of B and C's first lie off the board.
  Open(MakeGrid({{'A', 6, 6, false}, {'M', 3, 5, true}, {'B', 200, 2, false}, {'C', 2, 0, true},
                 {'L', 1, 3, false}},
                0, 1));
  ASSERT_FALSE(m.Ended());
  EXPECT_EQ(At(42, 8, 3), "M  ");  // C, in row 0, is not a present block
  Keys("C");
  EXPECT_EQ(PanelRow(16), "");
  Keys("A4\rM2\rM8\rB44\r");      // A comes onto the board; M cannot go down but goes up
  EXPECT_EQ(PanelRow(5), "Moves : 4");
  Keys("L666666");
  EXPECT_TRUE(ScreenHas("You finished this grid."));
  Keys("x0\r");
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_TRUE(m.Messages().empty());
}

}  // namespace
