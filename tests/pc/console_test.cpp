#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/bios/cp437.h"
#include "pc/bios/video.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/machine.h"
#include "sim/screen.h"

namespace {

using sim::ScreenAttribute;
using sim::ScreenCell;
using sim::ScreenLine;

pc::Registers Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers r;
  r.AX = ax;
  r.BX = bx;
  r.CX = cx;
  r.DX = dx;
  pc::Intr(0x10, r);
  return r;
}

TEST(VideoBios, EquipmentWordChoosesTheTextSegment) {
  sim::Machine m;
  pc::Registers r;
  pc::Intr(0x11, r);
  EXPECT_EQ(r.AX & pc::EquipVideoMask, pc::EquipColour80);
  EXPECT_EQ(pc::TextSegment(), pc::ColourTextSeg);

  pc::SetMonochromeAdapter(true);
  pc::Intr(0x11, r);
  EXPECT_EQ(r.AX & pc::EquipVideoMask, pc::EquipMono);
  EXPECT_EQ(Video(0x0F00).AL(), pc::ModeMono);
  pc::WriteString("mono");
  EXPECT_EQ(pc::Memory[pc::Linear(pc::MonoTextSeg, 0)], 'm');
  EXPECT_EQ(ScreenLine(1), "mono");
}

TEST(VideoBios, CursorShapeHidesWithBitFiveOfTheStartLine) {
  sim::Machine m;
  EXPECT_EQ(Video(0x0300).CX, pc::ColourCursorShape);
  EXPECT_TRUE(sim::ScreenCursorVisible());
  Video(0x0100, 0, 0xFFFF);
  EXPECT_EQ(Video(0x0300).CX, 0xFFFF);
  EXPECT_FALSE(sim::ScreenCursorVisible());
  Video(0x0100, 0, 0x0607);
  EXPECT_TRUE(sim::ScreenCursorVisible());
}

TEST(VideoBios, CursorPositionAndBorderColour) {
  sim::Machine m;
  Video(0x0200, 0, 0, 0x0A05);  // row 10, column 5
  EXPECT_EQ(Video(0x0300).DX, 0x0A05);
  EXPECT_EQ(sim::ScreenCursorColumn(), 6);
  EXPECT_EQ(sim::ScreenCursorRow(), 11);
  Video(0x1001, 0x0900);
  EXPECT_EQ(Video(0x1008).BH(), 9);
  EXPECT_EQ(pc::BorderColour(), 9);
}

TEST(VideoBios, ScrollUpFillsWithTheGivenAttribute) {
  sim::Machine m;
  Video(0x0941, 0x001E, 1);  // 'A' in 1Eh at the top left
  Video(0x0200, 0, 0, 0x0100);
  Video(0x0942, 0x001E, 1);  // 'B' on row 2
  Video(0x0601, 0x4F00, 0x0000, 0x0104);  // rows 1-2, columns 1-5, one line, attribute 4Fh
  EXPECT_EQ(ScreenCell(1, 1).Character, 'B');
  EXPECT_EQ(ScreenCell(1, 2).Character, ' ');
  EXPECT_EQ(ScreenAttribute(1, 2), 0x4F);
  EXPECT_EQ(ScreenAttribute(6, 2), 0x07);  // outside the scrolled area
}

// A script of console operations, run once straight into video memory and once through
// the video BIOS: both must give the same screen.
void ConsoleScript() {
  pc::CurrentAttribute = 0x1E;
  pc::Window(11, 3, 20, 5);  // 10 columns, 3 rows
  pc::WriteString("0123456789ab");  // wraps after the 10th
  pc::CurrentAttribute = 0x2F;
  pc::WriteString("\r\ncd\bX");
  pc::WriteString("\n");    // scrolls once
  pc::GotoXY(11, 1);        // outside: ignored
  pc::GotoXY(4, 2);
  pc::CurrentAttribute = 0x40;
  pc::ClrEol();
}

// A program's own interrupt 10h handler in front of the BIOS: it counts the calls and passes
// them on.
pc::FarPtr BiosVideo = 0;
int HookedCalls = 0;
void CountingVideoHook(pc::Registers& r) {
  ++HookedCalls;
  pc::HandlerAt(BiosVideo)(r);
}

std::vector<uint8_t> RunScript(bool direct, bool hooked = false) {
  sim::Machine m;
  pc::DirectVideo = direct;
  HookedCalls = 0;
  if (hooked) {
    BiosVideo = pc::GetIntVec(0x10);
    pc::SetIntVec(0x10, CountingVideoHook);
  }
  ConsoleScript();
  std::vector<uint8_t> screen(pc::TextBytes + 2);
  std::memcpy(screen.data(), &pc::Memory[pc::Linear(pc::ColourTextSeg, 0)], pc::TextBytes);
  screen[pc::TextBytes] = uint8_t(pc::WhereX());
  screen[pc::TextBytes + 1] = uint8_t(pc::WhereY());
  return screen;
}

TEST(Console, DirectVideoAndBiosGiveTheSameScreen) {
  EXPECT_EQ(RunScript(true), RunScript(false));
}

// Without direct video the console may skip the BIOS calls only while they lead straight to
// the BIOS: a hooked interrupt 10h sees every cursor move, cell write, clear and scroll.
TEST(Console, AHookedVideoInterruptGetsEveryCall) {
  std::vector<uint8_t> direct = RunScript(true);
  EXPECT_EQ(RunScript(true, true), direct);
  EXPECT_EQ(HookedCalls, 0);
  EXPECT_EQ(RunScript(false, true), direct);
  // 15 characters (cursor, cell, cursor each), 4 control characters (a cursor each), a scroll,
  // the window's and GotoXY's cursor, a clear.
  EXPECT_EQ(HookedCalls, 15 * 3 + 4 + 1 + 2 + 1);
}

TEST(Console, WritesWrapsScrollsAndClearsInsideItsWindow) {
  sim::Machine m;
  pc::DirectVideo = false;
  ConsoleScript();
  // After one scroll: row 3 holds what was row 4, row 4 what was row 5 ("cd", CR, BS, X)...
  EXPECT_EQ(sim::ScreenText(3, 11, 10), "ab        ");
  EXPECT_EQ(ScreenAttribute(11, 3), 0x1E);
  EXPECT_EQ(sim::ScreenText(4, 11, 10), "cX        ");
  EXPECT_EQ(ScreenAttribute(11, 4), 0x2F);
  // ...and the scrolled-in line takes the attribute current at the scroll.
  EXPECT_EQ(ScreenAttribute(11, 5), 0x2F);
  // Nothing outside the window is touched.
  EXPECT_EQ(ScreenAttribute(10, 3), 0x07);
  EXPECT_EQ(ScreenAttribute(21, 3), 0x07);
  EXPECT_EQ(ScreenLine(2), "");
  // Clear to end of line from column 4 of row 2 of the window.
  EXPECT_EQ(pc::WhereX(), 4);
  EXPECT_EQ(pc::WhereY(), 2);
  EXPECT_EQ(ScreenAttribute(12, 4), 0x2F);
  EXPECT_EQ(ScreenAttribute(13, 4), 0x07);
  EXPECT_EQ(ScreenAttribute(14, 4), 0x40);
  EXPECT_EQ(ScreenAttribute(20, 4), 0x40);
  EXPECT_EQ(ScreenAttribute(21, 4), 0x07);
}

TEST(Console, BottomRightOfTheWindowScrollsAtOnce) {
  sim::Machine m;
  pc::Window(1, 1, 80, 24);
  pc::GotoXY(80, 24);
  pc::WriteChar('Z');
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 24);
  EXPECT_EQ(ScreenCell(80, 23).Character, 'Z');
  EXPECT_EQ(ScreenCell(1, 25).Character, ' ');  // the row under the window is not touched
}

TEST(Console, ClearWindowAndBackspaceAtTheFirstColumn) {
  sim::Machine m;
  pc::WriteString("hello");
  pc::Window(1, 1, 80, 24);
  pc::CurrentAttribute = 0x17;
  pc::ClrScr();
  EXPECT_EQ(ScreenLine(1), "");
  EXPECT_EQ(ScreenAttribute(80, 24), 0x17);
  EXPECT_EQ(ScreenAttribute(1, 25), 0x07);
  pc::WriteChar(8);
  EXPECT_EQ(pc::WhereX(), 1);
}

TEST(Console, BellReachesTheHost) {
  sim::Machine m;
  pc::WriteChar(7);
  pc::DirectVideo = false;
  pc::WriteChar(7);
  EXPECT_EQ(m.Beeps(), 2);
  EXPECT_EQ(ScreenLine(1), "");
}

TEST(Console, TextModeClearsAndResetsTheWindow) {
  sim::Machine m;
  pc::Window(5, 5, 10, 10);
  pc::CurrentAttribute = 0x4E;
  pc::WriteString("x");
  pc::TextMode(pc::ModeCo80);
  EXPECT_EQ(pc::WindowLeft(), 1);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::CurrentAttribute, 0x07);
  EXPECT_EQ(ScreenLine(5), "");
}

void FailingProgram() {
  pc::WriteString("working\r\n");
  pc::RunError(2);
}

TEST(Console, RunTimeErrorsAppearOnTheConsole) {
  sim::Machine m;
  m.Start(FailingProgram);
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(ScreenLine(1), "working");
  EXPECT_EQ(ScreenLine(2), "Runtime error 2");
}

TEST(Cp437, TableHoldsTheScreenGlyphs) {
  EXPECT_EQ(pc::Cp437ToUnicode[0x01], U'\u263A');
  EXPECT_EQ(pc::Cp437ToUnicode[0x10], U'\u25BA');
  EXPECT_EQ(pc::Cp437ToUnicode[0xB3], U'\u2502');
  EXPECT_EQ(pc::Cp437ToUnicode[0xC9], U'\u2554');
  EXPECT_EQ(pc::Cp437ToUnicode['A'], U'A');
  // Every glyph but the blank of 00h is distinct, so the table reads back.
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(pc::UnicodeToCp437(pc::Cp437ToUnicode[c]), c) << c;
  char u[4];
  ASSERT_EQ(pc::Cp437ToUtf8(0xC4, u), 3);
  EXPECT_EQ(std::string(u, 3), "\u2500");
}

}  // namespace
