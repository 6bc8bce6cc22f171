// The local screen primitives: direct cells, cursor shape and visibility, border colour,
// attribute splitting, the video segment and the bell.
#include <gtest/gtest.h>

#include "door/util/local_screen.h"
#include "pc/bios/video.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "sim/screen.h"

using door::Beep;
using door::FindVideoSegment;
using door::GetBorderColour;
using door::GetCursorShape;
using door::GetCursorXY;
using door::IsMonochrome;
using door::NormalCursorShape;
using door::PutCell;
using door::SetBorderColour;
using door::SetCursorShape;
using door::SetCursorVisible;
using door::SplitAttribute;

namespace {

TEST(LocalScreen, PutCellWritesTheLastCellOfTheScreen) {
  sim::Machine m;
  pc::GotoXY(3, 3);
  PutCell(80, 25, 'Z', 14, 1);
  sim::Cell cell = sim::ScreenCell(80, 25);
  EXPECT_EQ(cell.Character, 'Z');
  EXPECT_EQ(cell.Attribute, 0x1E);
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::CurrentAttribute, 0x07);
}

TEST(LocalScreen, SplitAttribute) {
  struct {
    uint8_t Attribute, Foreground, Background;
  } cases[] = {{0x4F, 15, 4}, {0x9E, 142, 1}, {0x07, 7, 0}, {0x80, 128, 0}};
  for (auto c : cases) {
    uint8_t f, b;
    SplitAttribute(c.Attribute, f, b);
    EXPECT_EQ(f, c.Foreground) << int(c.Attribute);
    EXPECT_EQ(b, c.Background) << int(c.Attribute);
  }
}

TEST(LocalScreen, CursorVisibilityCallsTheBiosOnlyOnChange) {
  sim::Machine m;
  GetCursorShape(NormalCursorShape);
  EXPECT_EQ(NormalCursorShape, 0x0607);
  SetCursorShape(0x0D0E);
  SetCursorVisible(true);  // already visible: nothing happens
  uint16_t shape;
  GetCursorShape(shape);
  EXPECT_EQ(shape, 0x0D0E);
  SetCursorVisible(false);
  EXPECT_FALSE(sim::ScreenCursorVisible());
  SetCursorShape(0x0D0E);
  SetCursorVisible(false);  // already hidden: no further BIOS call
  GetCursorShape(shape);
  EXPECT_EQ(shape, 0x0D0E);
  SetCursorVisible(true);
  GetCursorShape(shape);
  EXPECT_EQ(shape, 0x0607);
}

TEST(LocalScreen, VideoSegmentFollowsTheEquipmentWord) {
  sim::Machine m;
  EXPECT_FALSE(IsMonochrome());
  EXPECT_EQ(FindVideoSegment(), 0xB800);
  pc::SetMonochromeAdapter(true);
  EXPECT_TRUE(IsMonochrome());
  EXPECT_EQ(FindVideoSegment(), 0xB000);
}

TEST(LocalScreen, BorderColourAndCursorPosition) {
  sim::Machine m;
  SetBorderColour(5);
  uint8_t colour = 0;
  GetBorderColour(colour);
  EXPECT_EQ(colour, 5);
  pc::Window(1, 3, 80, 24);
  pc::GotoXY(4, 2);
  uint8_t x, y;
  GetCursorXY(x, y);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 2);
}

void BeepingProgram() {
  Beep();
  pc::Halt(0);
}

TEST(LocalScreen, BeepSoundsForTwoHundredMilliseconds) {
  sim::Machine m;
  m.Start(BeepingProgram);
  EXPECT_FALSE(m.Ended());  // waiting out the tone
  m.Advance(0.3);
  EXPECT_TRUE(m.Ended());
  EXPECT_EQ(m.Beeps(), 1);
}

}  // namespace

namespace {

// What the status line's clock does on every refresh while the door waits: the same cells
// written again, the cursor hidden and shown. The waiting program is still idle.
void ClockLikeWait() {
  for (;;) {
    PutCell(77, 25, '9', 14, 5);
    SetCursorVisible(false);
    SetCursorVisible(true);
    if (pc::KeyPressed()) break;
  }
  pc::Halt(0);
}

TEST(LocalScreen, RewritingTheSameCellsLeavesAWaitingProgramIdle) {
  sim::Machine m;
  m.Start(ClockLikeWait);  // returns only once the program waits
  EXPECT_FALSE(m.Ended());
  EXPECT_GE(m.IdleCalls(), 1);
  m.Type("x");
  m.RunUntilIdle();
  EXPECT_TRUE(m.Ended());
}

}  // namespace
