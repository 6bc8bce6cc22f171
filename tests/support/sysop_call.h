// A local call on the simulated machine, seen from the sysop's chair: the parent door's
// directory D:\PUZ with its files, the program in D:\PUZ\SLX beside its info file, the clock at
// 14:04:09 on 7 March, and a screen already on the monitor when the door starts, to be handed
// back at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/util/local_screen.h"
#include "pc/bios/video.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/console.h"
#include "sim/screen.h"
#include "tests/support/call.h"

namespace sysop {

// What the monitor shows, and how, before the door starts or at some later moment.
struct Monitor {
  uint8_t Cells[pc::TextBytes];
  int CursorColumn, CursorRow;  // absolute, 1-based
  uint16_t CursorShape;
  uint8_t Border;
  uint8_t Attribute;
  bool CursorShown;

  static Monitor Now() {
    Monitor s;
    std::memcpy(s.Cells, &pc::Memory[pc::Linear(pc::TextSegment(), 0)], sizeof s.Cells);
    s.CursorColumn = sim::ScreenCursorColumn();
    s.CursorRow = sim::ScreenCursorRow();
    s.CursorShape = pc::CursorShape();
    s.Border = pc::BorderColour();
    s.Attribute = pc::CurrentAttribute;
    s.CursorShown = sim::ScreenCursorVisible();
    return s;
  }
  // The cells of a row (1-25), character and attribute each.
  std::string Row(int row) const { return std::string(reinterpret_cast<const char*>(&Cells[(row - 1) * 160]), 160); }
  // The first cell that differs, as "column,row", or empty when the cells are the same; the
  // status line's clock (columns 74-80 of row 25) can be left out, for when time has passed.
  static std::string FirstDifference(const Monitor& a, const Monitor& b, bool withClock = true) {
    for (int i = 0; i < pc::TextBytes; ++i)
      if (a.Cells[i] != b.Cells[i] && (withClock || i < 24 * 160 + 73 * 2))
        return std::to_string(i / 2 % 80 + 1) + "," + std::to_string(i / 160 + 1);
    return "";
  }
};

inline void ExpectSameMonitor(const Monitor& expected, const Monitor& actual, bool withClock = true) {
  EXPECT_EQ(Monitor::FirstDifference(expected, actual, withClock), "") << sim::ScreenDump();
  EXPECT_EQ(actual.CursorColumn, expected.CursorColumn);
  EXPECT_EQ(actual.CursorRow, expected.CursorRow);
  EXPECT_EQ(actual.CursorShape, expected.CursorShape);
  EXPECT_EQ(actual.Border, expected.Border);
  EXPECT_EQ(actual.Attribute, expected.Attribute);
  EXPECT_EQ(actual.CursorShown, expected.CursorShown);
}

struct SysopCall : call::Call {
  SysopCall() { m.SetClock(2026, 3, 7, 14, 4, 9); }

  // The info file of a local call by Mary Smith with the given minutes.
  void LocalInfo(int minutes) {
    const std::string lines[12] = {"Joe Sysop", "Mary Smith", "0", "0", "0", std::to_string(minutes),
                                   "1", "Test BBS", "", "", "0", ""};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    d.Write("PUZ/SLX/INFO.1", text);
  }
  // Grids and Mary's record, so the call waits at the grid menu.
  void LocalCall(int minutes) {
    Grids({fixture::ThreeMoveGrid(), fixture::ThreeMoveGrid()});
    Players(fixture::PlayerRecord("Mary", 1, 3));
    LocalInfo(minutes);
  }

  // A screen of letters in many colours, the cursor on the last row, a cursor shape and a
  // border of their own: what the sysop had before the door started.
  Monitor PaintFoundScreen() {
    for (int i = 0; i < pc::TextColumns * pc::TextRows; ++i) {
      uint32_t a = pc::Linear(pc::TextSegment(), uint16_t(i * 2));
      pc::Memory[a] = uint8_t('A' + i % 26);
      pc::Memory[a + 1] = uint8_t(i * 7 % 256);
    }
    pc::GotoXY(10, 25);
    door::SetCursorShape(0x0D0E);
    door::SetBorderColour(3);
    pc::CurrentAttribute = 0x1E;
    return Monitor::Now();
  }

  // The status line's text from a column on, trailing blanks removed.
  static std::string StatusText(int column = 1, int length = 73) {
    return Trim(sim::ScreenText(25, column, length));
  }
  // The row on which a text is shown, or 0.
  static int RowOf(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (sim::ScreenText(r).find(text) != std::string::npos) return r;
    return 0;
  }
};

}  // namespace sysop
