// The video adapter and its BIOS: text video memory (B800:0000 on a colour adapter, B000:0000
// on a monochrome one), interrupt 10h (mode, cursor shape and position, scrolling, character
// and attribute writes, teletype, border colour, blink) and interrupt 11h (the equipment word).
//
// The BIOS keeps its video state in the BIOS data area as a PC's does: mode at 0040:0049,
// columns at 004A, the page-0 cursor at 0050 (column, row), the cursor shape at 0060 (end
// line, start line), rows - 1 at 0084. The border colour and the blink switch live in the
// adapter's registers, held here.
#pragma once
#include <cstdint>

#include "pc/cpu/memory.h"

namespace pc {

constexpr uint16_t ColourTextSeg = 0xB800;
constexpr uint16_t MonoTextSeg = 0xB000;
constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int TextBytes = TextColumns * TextRows * 2;  // character, attribute; row by row

// BIOS data area fields of the video BIOS.
constexpr uint16_t BdaVideoMode = 0x0049;
constexpr uint16_t BdaVideoColumns = 0x004A;
constexpr uint16_t BdaPageSize = 0x004C;
constexpr uint16_t BdaCursorPos = 0x0050;    // page 0: column, then row (0-based)
constexpr uint16_t BdaCursorShape = 0x0060;  // end scan line, then start scan line
constexpr uint16_t BdaActivePage = 0x0062;
constexpr uint16_t BdaCrtcPort = 0x0063;
constexpr uint16_t BdaVideoRows = 0x0084;    // rows - 1

// Text modes: 80 x 25 grey, 80 x 25 colour, 80 x 25 monochrome.
constexpr uint8_t ModeBw80 = 2;
constexpr uint8_t ModeCo80 = 3;
constexpr uint8_t ModeMono = 7;

// Cursor shapes the BIOS sets with a mode; a start line with bit 5 set hides the cursor.
constexpr uint16_t ColourCursorShape = 0x0607;
constexpr uint16_t MonoCursorShape = 0x0B0C;
constexpr uint16_t HiddenCursorShape = 0x2000;

// Equipment word bits 4-5: the initial video mode (10b 80 x 25 colour, 11b monochrome).
constexpr uint16_t EquipVideoMask = 0x0030;
constexpr uint16_t EquipColour80 = 0x0020;
constexpr uint16_t EquipMono = 0x0030;

// A machine setting: the adapter is monochrome (equipment word and mode 7) or colour.
// Sets the mode as the BIOS does at power-on, clearing the screen.
void SetMonochromeAdapter(bool mono);

// Whether interrupt 10h still leads straight to this BIOS (no program has hooked it), so that
// what a call does to the screen and the cursor is known without making it.
bool VideoBiosUnhooked();

// What the host draws: the segment of the current mode's text memory, the cursor and
// whether it shows, the border colour and whether attribute bit 7 blinks (else it gives a
// bright background).
uint16_t TextSegment();
uint8_t VideoMode();
// The page-0 cursor (0-based), read on every character written: inline.
inline int CursorColumn() { return Memory[Linear(BiosDataSeg, BdaCursorPos)]; }
inline int CursorRow() { return Memory[Linear(BiosDataSeg, BdaCursorPos + 1)]; }
uint16_t CursorShape();
bool CursorShown();
uint8_t BorderColour();
bool BlinkEnabled();

}  // namespace pc
