// The extension info file ("INFO." and the node number) that the parent door leaves in this
// program's directory: 12 text lines saying who the sysop and the caller are, the port,
// the speeds, the caller's time, the graphics level, the BBS's name and the caller's
// record in the player file.
#pragma once
#include <array>

#include "pc/runtime/counted_string.h"

namespace game {

using InfoLine = pc::CountedString<80>;
constexpr int InfoLineCount = 12;

// The 12 lines on the heap (972 bytes), 0-based here (InfoLines[k - 1] is line k); null
// until AllocInfoLines and again after FreeInfoLines.
extern InfoLine* InfoLines;

void InfoFileStartup();  // the block pointer set to none
void AllocInfoLines();
void ReadInfoFile();
// Stores lines 1 to 8 in the door state and hands back lines 9 to 12.
std::array<InfoLine, 4> ApplyInfoFile();
void FreeInfoLines();

}  // namespace game
