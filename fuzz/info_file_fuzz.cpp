// The extension info file as the parent door might leave it, broken in any way: read, applied
// to the door state and freed. Each line kept is the file's line (CR LF, LF or CR ending it,
// a Ctrl+Z ending the text) cut to 80 characters; the door state's texts stay in their
// fields; the heap is whole again afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/state/door_state.h"
#include "door/util/text.h"
#include "fuzz/fuzz_machine.h"
#include "game/game_state.h"
#include "game/info_file.h"
#include "pc/runtime/runtime.h"

using door::Door;
using door::GetSysopFullName;
using door::GetSysopLastName;
using door::GetUserFirstName;
using door::GetUserFullName;
using door::TextToInt;
using game::AllocInfoLines;
using game::ApplyInfoFile;
using game::FreeInfoLines;
using game::Game;
using game::InfoLine;
using game::InfoLineCount;
using game::InfoLines;
using game::ReadInfoFile;

namespace {

std::vector<std::string> Expected;  // the file's first 12 lines as the reader must see them
bool Checked = false;

std::vector<std::string> SplitLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (int k = 0; k < InfoLineCount; ++k) {
    std::string line;
    if (at < size && data[at] != 0x1A) {
      while (at < size && data[at] != 0x1A) {
        uint8_t c = data[at++];
        if (c == '\r') {
          if (at < size && data[at] == '\n') ++at;
          break;
        }
        if (c == '\n') break;
        line += char(c);
      }
    }
    lines.push_back(line.substr(0, 80));
  }
  return lines;
}

void Entry() {
  pc::HeapNonFatal = true;
  size_t before = pc::MemAvail();
  AllocInfoLines();
  FUZZ_CHECK(InfoLines != nullptr);
  ReadInfoFile();
  for (int k = 0; k < InfoLineCount; ++k) {
    FUZZ_CHECK(InfoLines[k].Length() <= 80);
    FUZZ_CHECK(std::string(InfoLines[k].View()) == Expected[size_t(k)]);
  }
  std::array<InfoLine, 4> rest = ApplyInfoFile();
  FUZZ_CHECK(std::string(rest[2].View()) == Expected[10]);
  FUZZ_CHECK(std::string(Door.BbsName.View()) == Expected[7].substr(0, 50));
  FUZZ_CHECK(Door.PortNumber == uint8_t(TextToInt(Expected[2])));
  FUZZ_CHECK(Door.TimeLimit == TextToInt(Expected[5]));
  // The names are cut to their fields and joined again.
  FUZZ_CHECK(GetUserFullName().Length() <= 80 && GetUserFirstName().Length() <= 40);
  FUZZ_CHECK(GetSysopFullName().Length() <= 80 && GetSysopLastName().Length() <= 40);
  FreeInfoLines();
  FUZZ_CHECK(InfoLines == nullptr);
  FUZZ_CHECK(pc::MemAvail() == before);
  Checked = true;
  pc::Halt(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine m;
  fuzz::MountScratch();
  fuzz::WriteScratch("INFO.1", data, size);
  Game.InfoFilePath = "D:\\INFO.1";
  Expected = SplitLines(data, size);
  Checked = false;
  int code = m.Run(Entry);
  FUZZ_CHECK(code == 0 && Checked);
  return 0;
}
