// The run time's text console: a text window on the 80 x 25 screen with a cursor and a
// current colour attribute. Writing acts on CR (first column of the window), LF (one row down,
// same column), BS (one column left unless in the first) and BEL (the bell); text wraps at the
// window's right edge into the next row, and moving down from the window's last row scrolls
// the window up one line, the new line blank in the current attribute.
//
// Positions taken and given are 1-based and relative to the window; the window itself is
// given in absolute screen columns and rows. The cursor is the BIOS's (page 0). With
// DirectVideo set the console writes video memory itself; otherwise it goes through the video
// BIOS (interrupt 10h), or, while no program has hooked that interrupt, does itself exactly
// what the BIOS would. All give the same screen.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

// Colour attribute of everything written and cleared: bits 0-3 foreground, 4-6 background,
// 7 blink.
extern uint8_t CurrentAttribute;
extern bool DirectVideo;
// The text mode the console found at start (and last set with TextMode).
extern uint16_t LastMode;

// Sets a text mode (2, 3 or 7): the screen is cleared, the window becomes the whole screen,
// the attribute 07h.
void TextMode(uint16_t mode);

// Sets the window; a window that does not fit the screen is ignored. The cursor goes to the
// window's top left.
void Window(int left, int top, int right, int bottom);
int WindowLeft();
int WindowTop();
int WindowBottom();

// Moves the cursor within the window; a position outside it is ignored.
void GotoXY(int column, int row);
int WhereX();
int WhereY();

// Clears from the cursor to the window's right edge; the cursor stays.
void ClrEol();
// Clears the window; the cursor goes to its top left.
void ClrScr();

void WriteChar(uint8_t c);
void WriteString(std::string_view text);

// The console's keyboard: whether a key is waiting, and the next key, an extended key as 0
// and then, on the next call, its scan code.
bool KeyPressed();
uint8_t ReadKey();

}  // namespace pc
