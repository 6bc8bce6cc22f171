// Saved screens on their own: the list by id, what a record holds, a restore of an id never
// saved, a save when the heap is exhausted, and a local restore sending nothing to a port.
#include <gtest/gtest.h>

#include "door/io/saved_screens.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "sim/screen.h"
#include "tests/support/door_test_port.h"

using door::Door;
using door::FreeSavedScreens;
using door::RestoreScreen;
using door::SaveScreen;
using door::SavedScreen;
using door::SavedScreens;
using door::SetBorderColour;
using door::SetCursorShape;
using door::SetLocalMode;

namespace {

// Each test paints a recognisable screen with Show, saves it under an id, paints another and then
// checks either the list at SavedScreens or the simulated screen after a restore.
struct SavedScreensTest : ::testing::Test {
  sim::Machine m;
  SavedScreensTest() {
    pc::HeapNonFatal = true;  // as after the utilities' start-up
    // The window ends at row 24, so the ClrScr in Show leaves row 25 alone.
    pc::Window(1, 1, 80, 24);
  }
  // The attribute is set first because ClrScr fills the window with it. Clearing also homes the
  // cursor, so the character lands in column 1, row 1, before the cursor moves to its final place.
  static void Show(char c, uint8_t attribute, int column, int row) {
    pc::CurrentAttribute = attribute;
    pc::ClrScr();
    pc::WriteChar(uint8_t(c));
    pc::GotoXY(column, row);
  }
  // Walks the whole list, so a second record under the same id shows up as 2, which Find would
  // hide by stopping at the first match.
  static int Count(uint8_t id) {
    int n = 0;
    for (SavedScreen* s = SavedScreens; s; s = s->Next) n += s->ScreenId == id;
    return n;
  }
  static SavedScreen* Find(uint8_t id) {
    for (SavedScreen* s = SavedScreens; s; s = s->Next)
      if (s->ScreenId == id) return s;
    return nullptr;
  }
};

TEST_F(SavedScreensTest, ARecordHoldsTheScreenAndTheConsoleState) {
  Show('a', 0x9E, 7, 5);  // blinking yellow on blue
  SetBorderColour(4);
  SetCursorShape(0x0102);
  SaveScreen(2);
  SavedScreen* s = Find(2);
  ASSERT_NE(s, nullptr);
  // Cells holds character and attribute in turn, so the first two bytes are the top left cell.
  EXPECT_EQ(s->Cells[0], 'a');
  EXPECT_EQ(s->Cells[1], 0x9E);
  EXPECT_EQ(s->CursorColumn, 7);
  EXPECT_EQ(s->CursorRow, 5);
  // The blink bit stays with the foreground: 0x9E gives 0x8E, which is 128 + 14 = 142, and
  // background 1.
  EXPECT_EQ(s->SavedForeground, 142);
  EXPECT_EQ(s->SavedBackground, 1);
  EXPECT_EQ(s->SavedBorder, 4);
  EXPECT_EQ(s->SavedCursorShape, 0x0102);
  EXPECT_EQ(s->SavedCursorVisible, 1);
}

TEST_F(SavedScreensTest, ALaterSaveOfAnIdOverwritesItsRecordOnly) {
  Show('0', 0x07, 1, 1);
  SaveScreen(0);
  Show('x', 0x07, 2, 2);
  SaveScreen(2);
  Show('y', 0x1F, 3, 3);
  SaveScreen(2);
  EXPECT_EQ(Count(2), 1);
  EXPECT_EQ(Find(2)->Cells[0], 'y');
  Show('z', 0x2A, 4, 4);
  SaveScreen(0);  // behind the chat's record in the list
  EXPECT_EQ(Count(0), 1);
  EXPECT_EQ(Find(0)->Cells[0], 'z');
  EXPECT_EQ(Find(0)->CursorColumn, 4);
  EXPECT_EQ(Find(0)->SavedBackground, 2);
  EXPECT_EQ(Find(2)->Cells[0], 'y');
  EXPECT_EQ(Find(2)->CursorColumn, 3);

  RestoreScreen(2);
  EXPECT_EQ(sim::ScreenCell(1, 1).Character, 'y');
  EXPECT_EQ(sim::ScreenCell(1, 1).Attribute, 0x1F);
  EXPECT_EQ(sim::ScreenCursorColumn(), 3);
  EXPECT_EQ(pc::CurrentAttribute, 0x1F);
  // Show sets only the console's attribute, so the door's own colours must come from the restore:
  // 0x1F splits into 15 and 1.
  EXPECT_EQ(Door.Foreground, 15);
  EXPECT_EQ(Door.Background, 1);
}

TEST_F(SavedScreensTest, RestoringAnIdNeverSavedDoesNothing) {
  Show('q', 0x07, 9, 9);
  SaveScreen(0);
  Show('r', 0x4F, 5, 6);
  // Id 0 is in the list but 1 is not; falling back to another record would bring back 'q' and
  // column 9.
  RestoreScreen(1);
  EXPECT_EQ(sim::ScreenCell(1, 1).Character, 'r');
  EXPECT_EQ(sim::ScreenCursorColumn(), 5);
  EXPECT_EQ(pc::CurrentAttribute, 0x4F);
}

TEST_F(SavedScreensTest, WithoutHeapNothingIsSavedAndNothingRestored) {
  Show('s', 0x07, 1, 1);
  pc::FailAllocationAt = 1;
  SaveScreen(2);
  EXPECT_EQ(SavedScreens, nullptr);
  Show('t', 0x07, 1, 1);
  RestoreScreen(2);
  EXPECT_EQ(sim::ScreenCell(1, 1).Character, 't');
}

TEST_F(SavedScreensTest, ALocalRestoreSendsNothingToAPort) {
  testport::Install();
  SetLocalMode(true);
  Show('u', 0x07, 1, 1);
  SaveScreen(2);
  Show('v', 0x07, 1, 1);
  RestoreScreen(2);
  // The screen did change back, so the empty Sent below is not the result of a restore that did
  // nothing.
  EXPECT_EQ(sim::ScreenCell(1, 1).Character, 'u');
  EXPECT_EQ(testport::Sent, "");
}

TEST_F(SavedScreensTest, TheExitGivesTheRecordsBack) {
  size_t free = pc::MemAvail();
  SaveScreen(0);
  SaveScreen(2);
  // Shows that the saves took heap, without which the equal figures at the end would prove
  // nothing.
  EXPECT_LT(pc::MemAvail(), free);
  FreeSavedScreens();
  EXPECT_EQ(SavedScreens, nullptr);
  EXPECT_EQ(pc::MemAvail(), free);
}

}  // namespace
