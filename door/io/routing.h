// Output routing: every byte and action goes to the local screen (through the local terminal
// interpreter) and to the caller (through the port driver) as the routing switch says, with
// colours, cursor moves and clears sent as ANSI sequences to both. Texts may carry control
// codes; the writing operations interpret them.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/runtime/counted_string.h"

namespace door {

// Every byte to the routed outputs, uninterpreted and unwrapped.
void SendRaw(std::string_view text);
// One visible character to the routed outputs, with the local right-margin wrap and the
// door's checks.
void EmitChar(char ch);
// One byte to the caller, when there is one and the routing lets it through.
void SendRemoteChar(uint8_t b);

void MoveCursor(uint8_t column, uint8_t row);
void ClearScreen();
void ClearToLineEnd();
// Clears each row from the column to its end; the cursor stays where it was.
void ClearLines(uint8_t column, uint8_t first, uint8_t last);

// Foreground 0-15 (8-15 bright, 128 added for blinking); background 0-7 (8-15 taken as 0-7).
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);
// A background of 8-15 is taken as 0-7 with a blinking foreground.
void SetColours(uint8_t background, uint8_t foreground);
// Two hex digits: background, foreground.
void SetColoursHex(std::string_view digits);

void WriteText(std::string_view text);
void WriteLine(std::string_view text);
// Moves the cursor so that the text's visible characters centre on the column.
void CentreCursor(uint8_t column, std::string_view text);
void WriteCentredLine(std::string_view text);

// The name of a graphics mode: 0 "ASC", 1 "ANS", 3 "RIP", 4 "Max", any other "None".
pc::CountedString<4> GraphicsModeNameOf(uint8_t mode);

}  // namespace door
