// The few operations on the sysop's screen that go around the terminal interpreter: the video
// memory and direct cell writes (the status line's clock), the cursor's shape and visibility,
// the border colour, splitting a colour attribute, the cursor position, the bell and clearing
// the window.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/runtime/console.h"

namespace door {

// Paragraph of the text screen: B000h on a monochrome adapter, B800h otherwise.
extern uint16_t VideoSegment;
// The cursor shape the BIOS had at start (start line high, end line low).
extern uint16_t NormalCursorShape;
// Whether the door has the cursor shown (it hides it while painting the status line).
extern bool CursorVisible;

bool IsMonochrome();
uint16_t FindVideoSegment();

// Writes one cell (column 1-80, row 1-25) straight into video memory with the attribute
// background * 16 + foreground; cursor, window and current colour stay as they are.
void PutCell(uint8_t column, uint8_t row, char character, uint8_t foreground, uint8_t background);
// Whether the cells from that one on along the screen already show the text in that
// attribute (callers keep the text on the screen).
bool CellsShow(uint8_t column, uint8_t row, std::string_view text, uint8_t foreground, uint8_t background);

void GetCursorShape(uint16_t& shape);
void SetCursorShape(uint16_t shape);
void SetCursorVisible(bool visible);

void GetBorderColour(uint8_t& colour);
void SetBorderColour(uint8_t colour);

// Foreground with 128 added when the attribute blinks; background 0-7.
void SplitAttribute(uint8_t attribute, uint8_t& foreground, uint8_t& background);

// The cursor's position in the current text window.
void GetCursorXY(uint8_t& column, uint8_t& row);

// 220 Hz for 200 ms.
void Beep();
// Clears the current text window in the current colour; the cursor goes to its top left.
void ClearWindow();

// The local console: its colour attribute, text window (absolute columns and rows), text mode
// and direct-video switch.
using pc::CurrentAttribute;
void SetTextWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
uint16_t ConsoleTextMode();
void SetConsoleTextMode(uint16_t mode);
bool ConsoleDirectVideo();
void SetConsoleDirectVideo(bool on);

}  // namespace door
