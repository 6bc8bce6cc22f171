#include "game/info_file.h"

#include <new>

#include "door/state/door_state.h"
#include "door/util/files.h"
#include "door/util/heap.h"
#include "door/util/text.h"
#include "game/game_state.h"
#include "pc/dos/dos_clock.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace game {

using namespace door;

InfoLine* InfoLines = nullptr;

namespace {
constexpr uint16_t BlockSize = InfoLineCount * sizeof(InfoLine);
static_assert(BlockSize == 972);

const pc::AtLoad reset(pc::PhaseProgram, [] { InfoLines = nullptr; });

// A line that was never read (or a block that could not be had) reads as empty.
InfoLine Line(int k) { return InfoLines ? InfoLines[k - 1] : InfoLine(); }
}  // namespace

void InfoFileStartup() { InfoLines = nullptr; }

void AllocInfoLines() {
  void* block = nullptr;
  // Without the block every line reads as empty, as for a file of no lines.
  if (!AllocBlock(block, BlockSize)) return;
  InfoLines = new (block) InfoLine[InfoLineCount];
}

void ReadInfoFile() {
  if (!FileExists(Game.InfoFilePath)) {
    // Straight to the local console, not through the door's output.
    if (pc::ConsoleWrite) pc::ConsoleWrite("No EXT Drop file!\r\n");
    pc::Delay(500);
    return;
  }
  if (!InfoLines) return;
  for (int k = 1; k <= InfoLineCount; ++k) InfoLines[k - 1] = ReadTextLine(Game.InfoFilePath, uint16_t(k));
}

std::array<InfoLine, 4> ApplyInfoFile() {
  SplitName(Line(1), ' ', 'S');
  SplitName(Line(2), ' ', 'U');
  Door.PortNumber = uint8_t(TextToInt(Line(3)));
  Door.ConnectSpeed = TextToInt(Line(4));
  Door.PortSpeed = TextToInt(Line(5));
  Door.TimeLimit = TextToInt(Line(6));
  Door.GraphicsMode = uint8_t(TextToInt(Line(7)));
  Door.BbsName = Line(8);
  return {Line(9), Line(10), Line(11), Line(12)};
}

void FreeInfoLines() {
  if (!InfoLines) return;
  void* block = InfoLines;
  FreeBlock(block, BlockSize);
  InfoLines = nullptr;
}

}  // namespace game
