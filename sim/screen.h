// The sysop's screen as a test sees it: the text and attribute of every cell of the 80 x 25
// text screen (whichever adapter the machine has), the cursor and whether it shows.
// Columns and rows are 1-based, absolute.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

struct Cell {
  uint8_t Character;
  uint8_t Attribute;
};

Cell ScreenCell(int column, int row);
uint8_t ScreenAttribute(int column, int row);
// The characters (code page 437 bytes) of a row from a column on; length -1 to the row's end.
std::string ScreenText(int row, int column = 1, int length = -1);
// The same with trailing blanks removed.
std::string ScreenLine(int row);
// The whole screen as UTF-8, one line per row, trailing blanks removed: for messages.
std::string ScreenDump();

int ScreenCursorColumn();
int ScreenCursorRow();
bool ScreenCursorVisible();

}  // namespace sim
